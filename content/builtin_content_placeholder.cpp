// Stand-in content until the real records land.
#include "content/content_stream.h"
#include <array>
namespace leafshow {
namespace { constexpr std::array<std::string_view, 34> kRecords = {
    " 32,0, 176,1, 177,1, 178,1, 219,1",
    " 176,20, 177,20, 178,20, 219,20",
    " 176,77, 177,77, 178,77, 219,77",
    " 219,&h0a, 178,&h2a, 177,&h2a, 176,&h2a, 32,&h2a",
    " 178,&h02, 177,&h02, 176,&h02, 32,&h02",
    " \"          **.**.**.**.**.**.**          \"",
    " \"          *.**.**.**.**.**.**.          \"",
    " \"          .**.**.**.**.**.**.*          \"",
    " \"          **.**.**.**.**.**.**          \"",
    " \"          *.**.**.**.**.**.**.          \"",
    " \"          .**.**.**.**.**.**.*          \"",
    " \"          **.**.**.**.**.**.**          \"",
    " \"          *.**.**.**.**.**.**.          \"",
    " \"          .**.**.**.**.**.**.*          \"",
    " \"          **.**.**.**.**.**.**          \"",
    " \"          *.**.**.**.**.**.**.          \"",
    " \"          .**.**.**.**.**.**.*          \"",
    " \"          **.**.**.**.**.**.**          \"",
    " \"          *.**.**.**.**.**.**.          \"",
    " \"          .**.**.**.**.**.**.*          \"",
    " \"          **.**.**.**.**.**.**          \"",
    " \"          *.**.**.**.**.**.**.          \"",
    " \"          .**.**.**.**.**.**.*          \"",
    " \"          **.**.**.**.**.**.**          \"",
    " \"          *.**.**.**.**.**.**.          \"",
    " \"          .**.**.**.**.**.**.*          \"",
    " \"                                          \"",
    " \" -- T I T L E   W O R D -- \"",
    " \"                                          \"",
    " \" 'SLOGAN' \"",
    " \"                                          \"",
    " \"placeholder text placeholder text placeholder text placeholder text placeholder text placeholder text placeholder text placeholder text placeholder text placeholder text placeholder text placeholder text placeholder text placeholder text placeholder text placeholder text placeholder text placeholder text placeholder text placeholder text placeholder text placeholder text placeholder text placeholder text placeholder text placeholder text placeholder text placeholder text placeholder text placeholder text placeholder text placeholder text placeholder text placeholder text placeholder text placeholder text placeholder text placeholder text placeholder text placeholder text placeholder text placeholder text placeholder text placeholder text placeholder text placeholder text placeholder text placeholder text placeholder text placeholder text placeholder text placeholder text placeholder text placeholder text placeholder text placeholder text placeholder text placeholder text placeholder text placeholder text placeholder text placeholder text placeholder text placeholder text placeholder text placeholder text placeholder text placeholder text placeholder text placeholder text placeholder text placeholder text placeholder text placeholder text placeholder text placeholder text placeholder text placeholder text placeholder text placeholder text placeholder text placeholder text placeholder text placeholder text placeholder text placeholder text placeholder text placeholder text placeholder text placeholder text placeholder text placeholder text placeholder text placeholder text placeholder text placeholder text placeholder text placeholder text placeholder text placeholder text placeholder text placeholder text placeholder text placeholder text placeholder text placeholder text placeholder text placeholder text placeholder text placeholder text placeholder text placeholder text placeholder text placeholder text placeholder text placeholder text placeholder text placeholder text placeholder text placeholder text placeholder text placeholder text placeholder text placeholder text placeholder text placeholder text placeholder text placeholder text placeholder text placeholder text placeholder text placeholder text placeholder text placeholder text placeholder text placeholder text placeholder text placeholder text placeholder text placeholder text placeholder text placeholder text placeholder text placeholder text placeholder text placeholder text placeholder text placeholder text placeholder text placeholder text placeholder text placeholder text placeholder text placeholder text placeholder text placeholder text placeholder text placeholder text placeholder text placeholder text placeholder text placeholder text placeholder text placeholder text placeholder text placeholder text placeholder text placeholder text placeholder text placeholder text placeholder text placeholder text placeholder text placeholder text placeholder text placeholder text placeholder text placeholder text placeholder text placeholder text placeholder text placeholder text placeholder text placeholder text placeholder text placeholder text placeholder text placeholder text placeholder text placeholder text placeholder text placeholder text placeholder text placeholder text placeholder text placeholder text placeholder text placeholder text placeholder text placeholder text placeholder text placeholder text placeholder text placeholder text placeholder text placeholder text placeholder text placeholder text placeholder text placeholder text placeholder text placeholder text placeholder text placeholder text placeholder text placeholder text placeholder text placeholder text placeholder text placeholder text placeholder text placeholder text placeholder text placeholder text placeholder text placeholder text placeholder text placeholder text placeholder text placeholder text placeholder text placeholder text placeholder text placeholder text placeholder text placeholder text placeholder text placeholder text placeholder text placeholder text placeholder text placeholder text placeholder text placeholder text placeholder text placeholder text placeholder text placeholder text placeholder \"",
    " \"                                          \"",
    " \" \"",
}; }
// Hands out a view, not a copy: the span points straight into the constexpr array, which has
// static storage, so a caller may keep it for the life of the program. Order is the only
// structure, as a ContentStream over it just moves forward. The first five records yield 10, 8, 8,
// 10 and 8 numbers, 44 in all, with &h2a read as 42; quoted lines follow, and the single-blank
// item closes the list. One number too many or too few shifts each later read: a leftover number
// would come back from readText as bare text without a fault.
ContentRecords builtinContentRecords() { return kRecords; }
}
