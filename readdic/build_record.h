// The reading of a build's records, shared by the builder's steps
// (index_build.cpp), the record loop (build_fast.cpp) and the general
// reading (build_record.cpp).
#ifndef NRDIC_BUILD_RECORD_H
#define NRDIC_BUILD_RECORD_H

#include "build_blocks.h"

// The record loop (build_fast.cpp): reads every record and cuts the
// dictionary into blocks.  MADE once the whole dictionary has been read;
// else TOO_MANY_ERRORS (at the hundredth problem), TOO_LARGE or CANCELLED.
DicBuildStatus readRecords(Build &b);

// Reads one record in every case the one-pass reading does not take, and
// cuts it into blocks (build_record.cpp).  Read, End or TooLarge.
RecordResult processRecord(Build &b);

#endif
