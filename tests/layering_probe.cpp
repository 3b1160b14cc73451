// Compiled by the layering tests with one library's include roots only: the
// header it owns is found, the header of a library it does not link is not.
#include LEAFSHOW_PROBE_OWN
#include LEAFSHOW_PROBE_UNLINKED
