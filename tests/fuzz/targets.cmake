# The fuzz targets, shared by the libFuzzer build and the replay tests.
set(NRDIC_FUZZ_TARGETS fuzz_sjis fuzz_index_load fuzz_build fuzz_lookup fuzz_popup)
