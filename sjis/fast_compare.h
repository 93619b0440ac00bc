// Case-folded comparisons that fold as they go, for the look-up's and the
// builder's inner loops.  Each gives the same sign as its counterpart in
// sjis.h (foldCompare, foldCompareN), which copies each side into a
// 256-byte area and folds the copy first: the copy reaches at most 255
// bytes, and folding steps over double-byte characters (a lead byte keeps
// the byte after it as it is).
#ifndef NRDIC_FAST_COMPARE_H
#define NRDIC_FAST_COMPARE_H

#include "sjis.h"

inline int foldCompareFastN(const char *a, const char *b, int reach)
{
    const unsigned char *p = (const unsigned char *)a, *q = (const unsigned char *)b;
    bool pairA = false, pairB = false; // the byte is the second of a pair
    for (int i = 0; i < reach; ++i) {
        unsigned char x = p[i], y = q[i];
        unsigned char fx = pairA ? x : asciiToUpper(x);
        unsigned char fy = pairB ? y : asciiToUpper(y);
        if (fx != fy) return fx < fy ? -1 : 1;
        if (fx == 0) return 0;
        pairA = !pairA && sjisIsLead(x);
        pairB = !pairB && sjisIsLead(y);
    }
    return 0;
}

// As foldCompare.
inline int foldCompareFast(const char *a, const char *b) { return foldCompareFastN(a, b, 255); }

// As foldCompareN.
inline int foldCompareFastBounded(const char *a, const char *b, int n)
{
    return foldCompareFastN(a, b, n >= 255 ? 255 : (n < 0 ? 0 : n));
}

#endif
