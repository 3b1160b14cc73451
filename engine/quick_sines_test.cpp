/*
 * Checks the double shortcuts for sway offsets, sway amplitudes and window starts on the inputs
 * where double and long double are likeliest to part. Three tables pair exact float inputs with
 * the expected result, and one test walks each table. A row is checked twice: through the engine's
 * function, which settles it in double or falls back to Ext, and through the plain formula in Ext.
 * A row that fails only the first check points at a shortcut or its margin; one that fails both
 * points at the target's Ext arithmetic or sines.
 */
#include "engine/quick_sines.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "engine/numbers.h"
#include "engine/sway_sines.h"

namespace leafshow {
namespace {

// Every decision of the whole show (frames 1 to 18,073,722, after which
// nothing changes) that lies so close to its turning point that a quick test
// in double may leave it to the exact path, with the result x86-64's long
// double gives (tests/portability/decision_margins --cases lists them). Run
// on every target, these show that its exact path decides as the x87 does
// wherever the show needs it, and the quick paths everywhere else.

// floor(sin(n / 100) * amplitude): the sway products within 2e-9 of a whole number.
struct SwayCase {
    // The angle in hundredths of a radian, kept whole so that no rounding enters before the sine
    // is taken. In the first row 74797 stands for 747.97 radians, whose sine is near 0.2676; times
    // the amplitude of about -7.4726 that lands a hair above -2, so the floor is -2. A hair below
    // would have made it -3.
    std::int64_t n;
    // Written as a hexadecimal float so the literal is the exact value with no decimal rounding:
    // 0x1.ep+3f is 1.875 * 8 = 15. A change in the last bit moves the product by far more than
    // 2e-9 at most of these sizes, and the row would then no longer test a close decision.
    float amplitude;
    // The floor, which goes toward minus infinity and not toward zero. With the amplitude
    // 0x1.054346p-20f, about 1e-6, the product is almost 0 and only its sign decides: n 6777358
    // gives a tiny negative product and so -1, while n 6777672 gives a tiny positive one and so 0.
    std::int32_t offset;
};
// The rows reach out to 2e-9, twice kNearWhole, so they fall on both sides of the margin: within
// 1e-9 the offset is taken again from the exact sine, beyond it the floor found in double stands.
// Many rows have an amplitude of 15 or -15, where the sine is at a crest or trough: n 428042 gives
// a product just under 15 and so 14, and n 718011 gives one at the bottom of the range and so -15.
// A changed margin or sway formula calls for a new list.
const SwayCase kSwayCases[] = {
    {74797, -0x1.de3ea6p+2f, -2},    {428042, 0x1.ep+3f, 14},          {633241, -0x1.28b506p+1f, 1},     {639781, -0x1.805cd2p+1f, -3},
    {718011, 0x1.ep+3f, -15},        {820584, -0x1.099472p-15f, 0},    {838334, 0x1.ep+3f, 14},          {874814, 0x1.13257ap+2f, 3},
    {1163803, 0x1.ep+3f, 14},        {1167266, -0x1.00ac98p+2f, 3},    {1277719, 0x1.25f5b8p+3f, -4},    {1614852, 0x1.7e478ap+3f, 7},
    {1658918, -0x1.ep+3f, -15},      {1749680, -0x1.d4fc68p+3f, 13},   {1919090, 0x1.20ce96p+3f, 7},     {2065247, 0x1.c610b8p+3f, -6},
    {2309856, 0x1.ep+3f, 14},        {2464529, -0x1.4b16cap+3f, -6},   {2804971, -0x1.ep+3f, -15},       {2914224, -0x1.5c0472p+1f, -3},
    {2942587, 0x1.83ed54p+2f, 5},    {3053167, -0x1.a22a2cp+3f, -13},  {3122216, 0x1.795b44p+3f, 9},     {3215263, 0x1.ep+3f, 14},
    {3401648, -0x1.9481d2p+3f, 7},   {3455909, 0x1.ep+3f, 14},         {3951024, -0x1.ep+3f, -15},       {4041240, 0x1.4c6b7ap+3f, -9},
    {4361316, 0x1.ep+3f, 14},        {4515494, 0x1.5b4ce2p+1f, -3},    {4530964, -0x1.200eaep+3f, -9},   {4601962, 0x1.ep+3f, 14},
    {4616304, 0x1.16805p+3f, 4},     {4731838, -0x1.c1d0dap+2f, 2},    {4919166, 0x1.c3e98ap+1f, 1},     {4955491, 0x1.2756d4p+3f, -6},
    {5097077, -0x1.ep+3f, -15},      {5367520, -0x1.d5502ap+3f, 12},   {5458588, -0x1.89d19cp+3f, 8},    {5462234, -0x1.f9218p+2f, -4},
    {5507369, 0x1.ep+3f, 14},        {5535851, 0x1.082956p+1f, -1},    {5631619, 0x1.f18ae4p-17f, 0},    {5638798, 0x1.1c9276p+1f, 0},
    {5711694, -0x1.cb07dcp+3f, -6},  {5748015, 0x1.ep+3f, 14},         {5789780, -0x1.866f62p+1f, 2},    {5820492, -0x1.b0cdfp+1f, 1},
    {5908731, -0x1.127012p+2f, -1},  {5952311, -0x1.de6718p+3f, -9},   {6243130, -0x1.ep+3f, -15},       {6450598, 0x1.dd241ap+3f, 4},
    {6530221, -0x1.db842cp+3f, -13}, {6653422, 0x1.ep+3f, 14},         {6777358, 0x1.054346p-20f, -1},   {6777672, 0x1.054346p-20f, 0},
    {6777986, 0x1.054346p-20f, 0},   {6894068, 0x1.ep+3f, 14},         {7340852, -0x1.b470bep+3f, -12},  {7389183, -0x1.ep+3f, -15},
    {7506583, -0x1.bb9f08p+2f, -4},  {7515905, -0x1.3f2cfp+1f, 1},     {7592481, 0x1.9bccbep+3f, -13},   {7799475, 0x1.ep+3f, 14},
    {7923725, -0x1.b03a14p-17f, -1}, {8040121, 0x1.ep+3f, 14},         {8223242, 0x1.daf3cep+3f, -15},   {8333778, -0x1.a5c084p+3f, 9},
    {8655559, 0x1.ep+3f, -15},       {8857613, -0x1.b4992p+3f, -12},   {9065851, -0x1.ep+3f, 14},        {9801612, 0x1.ep+3f, -15},
    {10109331, 0x1.58ddd8p-7f, -1},  {10135707, 0x1.dfd146p+3f, 2},    {10211904, -0x1.ep+3f, 14},       {10422537, -0x1.2936e2p+3f, 0},
    {10947665, 0x1.ep+3f, -15},      {11037721, -0x1.d8adb4p+3f, -7},  {11152750, -0x1.d47e4ep+2f, -6},  {11255384, 0x1.59521p-7f, 0},
    {11357957, -0x1.ep+3f, 14},      {11531825, -0x1.5031ap+3f, -3},   {11814778, -0x1.74a046p+3f, 10},  {12093718, 0x1.ep+3f, -15},
    {12298755, -0x1.9f25c4p+3f, -6}, {12308674, 0x1.51c096p+1f, -2},   {12504010, -0x1.ep+3f, 14},       {13150449, 0x1.df8fa4p+3f, -8},
    {13176748, 0x1.dedf58p+3f, 5},   {13239771, 0x1.ep+3f, -15},       {13269696, 0x1.6ef3ep+3f, 8},     {13492676, -0x1.c10906p+3f, -15},
    {13500052, 0x1.054346p-19f, 0},  {13558725, 0x1.a7b968p+3f, 8},    {13650063, -0x1.ep+3f, 14},       {14146970, -0x1.abf8bcp+3f, 7},
    {14385824, 0x1.ep+3f, -15},      {14505816, -0x1.c66d72p+3f, 13},  {14525205, 0x1.86beaap+3f, -6},   {14796116, -0x1.ep+3f, 14},
    {14903080, 0x1.bafae4p+3f, -2},  {14923069, 0x1.956d4cp+1f, -3},   {14923386, -0x1.ddc986p+3f, -14}, {14996638, -0x1.613a38p+3f, 6},
    {15531877, 0x1.ep+3f, -15},      {15639149, -0x1.df70fcp+3f, -3},  {15702496, 0x1.929acap+2f, 6},    {15942169, -0x1.ep+3f, 14},
    {16257253, 0x1.659d58p+3f, 10},  {16259208, -0x1.4c70d6p+3f, -10}, {16284739, -0x1.37b514p+3f, 1},   {16677930, 0x1.ep+3f, -15},
    {16729675, -0x1.6e4928p+3f, -7}, {16770200, 0x1.ab3422p+2f, -5},
};

// store(sin(swayPhase) * 15): the amplitudes within 2e-12 of a point halfway between two floats.
struct AmplitudeCase {
    // The argument of the sine in radians, exact to the last bit. That matters most for the large
    // phases: from 2^18 up to 2^19 neighbouring floats are 2^-5 = 0.03125 apart, so a literal one
    // bit off is a quite different angle with a quite different sine.
    float swayPhase;
    // The float on the correct side of the halfway point. In the first row a phase of about
    // 2937.37 has a sine near 0.022186, and 15 times that is about 0.33279. Floats of that size
    // are 2^-25, about 3e-8, apart, and the value lies almost midway between two of them, so an
    // error of some 1e-12 can be enough to pick the wrong neighbour.
    float amplitude;
};
// The list reaches to 2e-12, twice the margin in swayAmplitudeOf, so it holds phases that take the
// long double path and phases that keep the rounded double. Tiny amplitudes are common here for a
// plain reason: between 2^-16 and 2^-15 floats are 2^-39, about 1.8e-12, apart, so no value there
// is further than about 0.9e-12 from a halfway point. Amplitudes of that size or smaller therefore
// always go to the long double path.
const AmplitudeCase kAmplitudeCases[] = {
    {0x1.6f2bbep+11f, 0x1.54c69ep-2f},   {0x1.29dcbcp+12f, 0x1.34c9fcp-9f},   {0x1.3a289p+12f, -0x1.921906p-3f},
    {0x1.a43022p+12f, 0x1.5b96b4p-12f},  {0x1.0734d8p+13f, 0x1.10848ap-4f},   {0x1.0ff1bp+13f, -0x1.5e6d12p-7f},
    {0x1.2e6f64p+13f, 0x1.d15adp+3f},    {0x1.37e6b8p+13f, 0x1.06be4ep-12f},  {0x1.51865ep+13f, 0x1.5d5e48p-8f},
    {0x1.9e97bp+13f, -0x1.d1bd76p-3f},   {0x1.0a336cp+14f, 0x1.6e979p-6f},    {0x1.17745ap+14f, -0x1.c11edep-7f},
    {0x1.1bad0ep+14f, 0x1.0c962ap-8f},   {0x1.1e5554p+14f, -0x1.894662p+2f},  {0x1.37e6b8p+14f, -0x1.06be4ep-11f},
    {0x1.4d990ep+14f, -0x1.e37e9cp-16f}, {0x1.52a764p+14f, 0x1.deab6ap-11f},  {0x1.567b14p+14f, 0x1.d4e468p+0f},
    {0x1.571eacp+14f, -0x1.f06518p-1f},  {0x1.7e0c1p+14f, -0x1.099472p-15f},  {0x1.831a66p+14f, -0x1.bef62cp-11f},
    {0x1.be4b9p+14f, -0x1.b29572p+2f},   {0x1.d5ce8cp+14f, 0x1.f2f7f4p+2f},   {0x1.07a5fap+15f, -0x1.c67076p-15f},
    {0x1.2a929ap+15f, 0x1.4c1cccp+1f},   {0x1.2b24bap+15f, 0x1.1b9274p+3f},   {0x1.36bf6ap+15f, -0x1.2c5638p-5f},
    {0x1.3ac5dap+15f, 0x1.057f66p-16f},  {0x1.43e0eap+15f, 0x1.7020cp-8f},    {0x1.4aa0cap+15f, 0x1.9de446p-10f},
    {0x1.4cfbfap+15f, -0x1.70a37ep-7f},  {0x1.4e0a3ap+15f, 0x1.1e22c6p-1f},   {0x1.52f2cap+15f, -0x1.d25b08p-13f},
    {0x1.53bbdap+15f, 0x1.09ad2cp-8f},   {0x1.57a92ap+15f, 0x1.a0bb46p-6f},   {0x1.587ecap+15f, 0x1.658a72p-11f},
    {0x1.6b1fbap+15f, 0x1.c2031p-12f},   {0x1.6de5bap+15f, 0x1.81e21ep-16f},  {0x1.82ee6ap+15f, 0x1.1b42dep-6f},
    {0x1.8bdd8ap+15f, -0x1.4c1492p-2f},  {0x1.8ec96ap+15f, 0x1.a4016ep+0f},   {0x1.90c34ap+15f, 0x1.dab08cp+3f},
    {0x1.92323ap+15f, 0x1.3c5fc8p+1f},   {0x1.971b2ap+15f, 0x1.d66c44p-3f},   {0x1.a1059ap+15f, -0x1.0250e8p-14f},
    {0x1.b2728ap+15f, 0x1.dc15a2p-1f},   {0x1.b66c8ap+15f, 0x1.393142p-11f},  {0x1.bef19ap+15f, 0x1.74914p+2f},
    {0x1.c4778ap+15f, -0x1.d3c7dp+2f},   {0x1.c48faap+15f, -0x1.38d54ap-4f},  {0x1.ec526ap+15f, 0x1.bf2cecp-14f},
    {0x1.effa7ap+15f, -0x1.fafdb2p-1f},  {0x1.04f91cp+16f, 0x1.d90c96p-15f},  {0x1.052e84p+16f, 0x1.93b5eep-7f},
    {0x1.05c22cp+16f, 0x1.1a1912p-7f},   {0x1.08590cp+16f, 0x1.d3e7b6p-8f},   {0x1.0a2094p+16f, -0x1.3c0b4p-9f},
    {0x1.0e434cp+16f, -0x1.ca5714p-6f},  {0x1.110f94p+16f, 0x1.3b67f6p-13f},  {0x1.185cd4p+16f, 0x1.222152p-5f},
    {0x1.1ac494p+16f, 0x1.8b268ep-9f},   {0x1.1fec0cp+16f, 0x1.1edc6ep-11f},  {0x1.28a294p+16f, 0x1.ede806p-8f},
    {0x1.2a9f84p+16f, -0x1.d4f788p-14f}, {0x1.2f918cp+16f, 0x1.d5e4fp-2f},    {0x1.30f494p+16f, 0x1.4fda3cp-7f},
    {0x1.327a24p+16f, 0x1.5dda4cp-4f},   {0x1.351d94p+16f, -0x1.7c4d56p-7f},  {0x1.35f65cp+16f, 0x1.74a4dp-3f},
    {0x1.37b474p+16f, -0x1.0f7f28p-8f},  {0x1.3dcd04p+16f, 0x1.5b6f32p+3f},   {0x1.3fa1ecp+16f, -0x1.75f2bap-8f},
    {0x1.4080f4p+16f, 0x1.551964p-2f},   {0x1.459274p+16f, 0x1.8d5968p-12f},  {0x1.468decp+16f, 0x1.0e838cp+1f},
    {0x1.4ee2ecp+16f, 0x1.7fdf46p-11f},  {0x1.4fedbcp+16f, -0x1.a87a82p+1f},  {0x1.51a8ecp+16f, -0x1.6907b8p-13f},
    {0x1.51ee04p+16f, 0x1.46c9dep-2f},   {0x1.54aa9cp+16f, -0x1.4a619ap-5f},  {0x1.55d1ecp+16f, 0x1.90b9dcp-10f},
    {0x1.58011cp+16f, -0x1.e82228p-3f},  {0x1.5dbf64p+16f, -0x1.228d8ep-15f}, {0x1.5e4cecp+16f, -0x1.31177p+1f},
    {0x1.61c584p+16f, -0x1.2b9b5ep+2f},  {0x1.6745d4p+16f, 0x1.ff3dp+2f},     {0x1.6bd914p+16f, 0x1.2e7138p-5f},
    {0x1.6c0b34p+16f, 0x1.1184bp+1f},    {0x1.6e98ccp+16f, 0x1.c9ca32p-8f},   {0x1.774f54p+16f, -0x1.0919a6p-18f},
    {0x1.78121cp+16f, -0x1.33e7b6p-5f},  {0x1.80578cp+16f, -0x1.92df7p-4f},   {0x1.807d3cp+16f, 0x1.368dfcp-4f},
    {0x1.894644p+16f, 0x1.4ceaa8p+2f},   {0x1.8bae5cp+16f, 0x1.81ab8ep-3f},   {0x1.90df44p+16f, 0x1.64d3f8p-15f},
    {0x1.98df14p+16f, -0x1.d1379cp+2f},  {0x1.9a2fbcp+16f, 0x1.181f5ep-10f},  {0x1.9cf5bcp+16f, 0x1.58761cp-13f},
    {0x1.a4e334p+16f, 0x1.c4dd0cp-10f},  {0x1.aa6f34p+16f, -0x1.54425cp-14f}, {0x1.abd234p+16f, 0x1.1798e6p-11f},
    {0x1.abf23cp+16f, 0x1.1514bp+3f},    {0x1.b2b7d4p+16f, 0x1.7f90dp-1f},    {0x1.b5421cp+16f, -0x1.4ac04ap-2f},
    {0x1.b993bcp+16f, 0x1.724c08p+1f},   {0x1.bea88cp+16f, 0x1.cce6ecp-7f},   {0x1.cd2684p+16f, -0x1.e0cd46p+1f},
    {0x1.d0159cp+16f, 0x1.6d3b78p-14f},  {0x1.d1789cp+16f, 0x1.7ed256p-12f},  {0x1.d4d88cp+16f, 0x1.bfacacp-8f},
    {0x1.d55fa4p+16f, 0x1.278e4cp-4f},   {0x1.d79e8cp+16f, 0x1.846884p-8f},   {0x1.dac914p+16f, 0x1.8722cep-11f},
    {0x1.dc2c14p+16f, -0x1.34246cp-12f}, {0x1.e359ecp+16f, -0x1.717e3ap-3f},  {0x1.e6789cp+16f, -0x1.41e136p+3f},
    {0x1.e9a58cp+16f, -0x1.96c62cp-15f}, {0x1.ec3c6cp+16f, 0x1.02d1d6p-6f},   {0x1.ec558cp+16f, 0x1.0e28d6p-3f},
    {0x1.f0948cp+16f, -0x1.21f9a8p-9f},  {0x1.f1fde4p+16f, 0x1.d236dap-1f},   {0x1.f52474p+16f, 0x1.4cc9b6p+3f},
    {0x1.019abep+17f, 0x1.4c55a8p-17f},  {0x1.042e7ap+17f, 0x1.44bbc8p-9f},   {0x1.04adb6p+17f, -0x1.9cfbd6p-8f},
    {0x1.05de72p+17f, -0x1.3cfbd8p-7f},  {0x1.07a5fap+17f, -0x1.c67076p-13f}, {0x1.07d50ap+17f, -0x1.d65858p+0f},
    {0x1.08e346p+17f, -0x1.ea50ap-4f},   {0x1.0bf7a2p+17f, -0x1.5a066ep+2f},  {0x1.0c807ap+17f, -0x1.827606p-9f},
    {0x1.0e62b6p+17f, 0x1.e136bp-16f},   {0x1.1149fap+17f, -0x1.fc405ap+2f},  {0x1.176312p+17f, -0x1.1e32f4p-5f},
    {0x1.1b2aaep+17f, -0x1.1a260ep-14f}, {0x1.1d8c26p+17f, 0x1.b58f24p-8f},   {0x1.203e4ep+17f, 0x1.b6b088p+3f},
    {0x1.268fa6p+17f, -0x1.a2a166p-11f}, {0x1.2700bep+17f, -0x1.bbdb46p-4f},  {0x1.2a0726p+17f, -0x1.7f58ccp-10f},
    {0x1.2a282ap+17f, 0x1.bc6fe8p-1f},   {0x1.2b542ap+17f, -0x1.a50092p-3f},  {0x1.2dfde2p+17f, 0x1.a757c6p-14f},
    {0x1.2f0a82p+17f, 0x1.211474p-1f},   {0x1.303fe6p+17f, 0x1.1f2b0cp+0f},   {0x1.315ab2p+17f, -0x1.eecccp-2f},
    {0x1.33e1a2p+17f, 0x1.8f487cp+2f},   {0x1.34091ep+17f, -0x1.42ab7ep-12f}, {0x1.3798dep+17f, 0x1.d6f1b4p+3f},
    {0x1.37cd96p+17f, -0x1.92de4ep-8f},  {0x1.392efap+17f, 0x1.295418p+0f},   {0x1.3a469ep+17f, -0x1.ed0fe8p-9f},
    {0x1.3dd586p+17f, 0x1.25c27cp+2f},   {0x1.3e6956p+17f, -0x1.085492p-4f},  {0x1.3f1e2ep+17f, 0x1.7d7934p+2f},
    {0x1.422aa6p+17f, 0x1.8620fp-2f},    {0x1.42c1d6p+17f, -0x1.498898p+3f},  {0x1.43ed76p+17f, -0x1.1fe194p-1f},
    {0x1.4543eap+17f, 0x1.7ef1cp-6f},    {0x1.478dd2p+17f, 0x1.8e9c12p-16f},  {0x1.490b86p+17f, -0x1.78b436p-7f},
    {0x1.4be1d6p+17f, 0x1.c0d426p+3f},   {0x1.4c360ep+17f, -0x1.29806ep-10f}, {0x1.4d990ep+17f, -0x1.e37e9cp-13f},
    {0x1.4e4a8ep+17f, -0x1.d0c3c8p-13f}, {0x1.4f95fep+17f, -0x1.fcc9dap-7f},  {0x1.508eaap+17f, 0x1.8c3c9ep+3f},
    {0x1.518fcap+17f, -0x1.d63e1cp-10f}, {0x1.536e46p+17f, 0x1.c24adp+3f},    {0x1.5455cap+17f, 0x1.f18ae4p-17f},
    {0x1.558686p+17f, -0x1.b80634p-9f},  {0x1.5e36c6p+17f, 0x1.19509cp-4f},   {0x1.5e54a2p+17f, -0x1.fbd61ep-2f},
    {0x1.5e6572p+17f, -0x1.77d542p+3f},  {0x1.5fe6c2p+17f, -0x1.0f6c6ep-1f},  {0x1.611dc2p+17f, -0x1.c0137cp-15f},
    {0x1.6549e6p+17f, 0x1.ae4bcap-6f},   {0x1.67da7ep+17f, -0x1.394e14p-12f}, {0x1.6c82bap+17f, -0x1.a9e4eep-11f},
    {0x1.6d343ap+17f, 0x1.79a8acp-12f},  {0x1.6de5bap+17f, 0x1.81e21ep-14f},  {0x1.79af3ap+17f, -0x1.fdcacep-8f},
    {0x1.7c6592p+17f, -0x1.8ee432p+0f},  {0x1.7daf62p+17f, 0x1.4b4164p-4f},   {0x1.7f6412p+17f, -0x1.a4e82p-4f},
    {0x1.80044ap+17f, -0x1.d2f6ccp-6f},  {0x1.80b8eep+17f, -0x1.3f9bb6p-14f}, {0x1.834caap+17f, -0x1.4d6c4ep-9f},
    {0x1.8364f6p+17f, -0x1.dd8c7ap+3f},  {0x1.875336p+17f, 0x1.8dfd1ap+1f},   {0x1.892f76p+17f, -0x1.5a67fep+3f},
    {0x1.89b162p+17f, -0x1.87d23p+0f},   {0x1.8b9eaap+17f, 0x1.79c57ep-9f},   {0x1.8bd77ep+17f, 0x1.fd363ep+2f},
    {0x1.8d80e6p+17f, 0x1.3b86a8p-15f},  {0x1.8f5976p+17f, -0x1.c7841cp+2f},  {0x1.92130ep+17f, -0x1.4c73d2p+1f},
    {0x1.943da2p+17f, -0x1.b3b5a2p-13f}, {0x1.968c42p+17f, -0x1.57529cp-3f},  {0x1.98637ep+17f, -0x1.05bcb6p-5f},
    {0x1.9a48dep+17f, 0x1.054346p-20f},  {0x1.a4ecdap+17f, 0x1.9f0c6ep+2f},   {0x1.a5add6p+17f, 0x1.c56386p-11f},
    {0x1.a5bf1ep+17f, 0x1.2e7a48p-4f},   {0x1.a710d6p+17f, -0x1.4bdadcp-15f}, {0x1.a80906p+17f, -0x1.9d4a48p-5f},
    {0x1.a92556p+17f, 0x1.6df7bcp-10f},  {0x1.a96c06p+17f, -0x1.a4b2c8p-5f},  {0x1.a9db0ep+17f, -0x1.908aap+3f},
    {0x1.aacbe2p+17f, -0x1.4cf518p-4f},  {0x1.adcd92p+17f, -0x1.2ac702p-12f}, {0x1.b15ca2p+17f, -0x1.3a8d2ep-6f},
    {0x1.b217e6p+17f, 0x1.2ef0c6p+3f},   {0x1.b3274ep+17f, 0x1.882fcp-12f},   {0x1.b3d8cep+17f, 0x1.47c5dp-14f},
    {0x1.b964cep+17f, 0x1.e45f62p-9f},   {0x1.b9e40ap+17f, 0x1.0dc832p-13f},  {0x1.ba118ep+17f, -0x1.1f8582p+0f},
    {0x1.c0a0c6p+17f, -0x1.e99e3p-14f},  {0x1.c1848ap+17f, 0x1.3d8892p-8f},   {0x1.c52e4ep+17f, -0x1.74f978p-7f},
    {0x1.c6a296p+17f, 0x1.64585p-4f},    {0x1.c6ac02p+17f, -0x1.79b804p-14f}, {0x1.c6f8fap+17f, 0x1.0c626cp-7f},
    {0x1.cb543ep+17f, 0x1.3ae17ep-10f},  {0x1.cc2072p+17f, 0x1.ae1a22p-7f},   {0x1.ccc8a2p+17f, 0x1.a9f39p+1f},
    {0x1.cd68bep+17f, 0x1.45bb48p-13f},  {0x1.ced84ep+17f, -0x1.d746b2p-4f},  {0x1.d0578ap+17f, -0x1.4fadc4p+0f},
    {0x1.d0adfap+17f, 0x1.e79f2cp-10f},  {0x1.d373fap+17f, 0x1.afbf48p-15f},  {0x1.d4a4b6p+17f, 0x1.c0b6bcp-9f},
    {0x1.d4cf22p+17f, 0x1.3b2acp-2f},    {0x1.dd8c2ap+17f, 0x1.a5f43cp+2f},   {0x1.e03bf2p+17f, -0x1.b03a14p-17f},
    {0x1.e97e56p+17f, -0x1.c3d224p+0f},  {0x1.ea8f9ap+17f, -0x1.72922cp-3f},  {0x1.eba0eap+17f, 0x1.cca70ep-11f},
    {0x1.ed03eap+17f, -0x1.af447ap-16f}, {0x1.ed1ff2p+17f, 0x1.c08ccep+2f},   {0x1.ef6886p+17f, 0x1.24d87cp-5f},
    {0x1.f09f8ap+17f, 0x1.8e0adp-4f},    {0x1.f30f26p+17f, -0x1.7bc28cp-13f}, {0x1.f91a62p+17f, 0x1.96b6d2p-12f},
    {0x1.fa65d2p+17f, -0x1.08615p-6f},   {0x1.fa8e8ep+17f, -0x1.9740ep+1f},   {0x1.fd0626p+17f, 0x1.9ad36cp-1f},
    {0x1.fdb4a2p+17f, -0x1.20b97ep+2f},  {0x1.000a84p+18f, 0x1.cf453p+3f},    {0x1.00ccf8p+18f, 0x1.b104b6p-5f},
    {0x1.00d01cp+18f, -0x1.54d08p-8f},   {0x1.019abep+18f, -0x1.4c55a8p-16f}, {0x1.0551dcp+18f, -0x1.6353bep-11f},
    {0x1.06144cp+18f, 0x1.d5dd6p+3f},    {0x1.07a5fap+18f, -0x1.c67076p-12f}, {0x1.07febap+18f, -0x1.3b0bdcp-16f},
    {0x1.0b0458p+18f, -0x1.8a49ap-13f},  {0x1.0b6186p+18f, 0x1.b24778p+3f},   {0x1.0cfc92p+18f, 0x1.cd45fep-5f},
    {0x1.0d874ep+18f, 0x1.b02ee4p+3f},   {0x1.0e62b6p+18f, 0x1.e136bp-15f},   {0x1.110f94p+18f, -0x1.3b67f6p-11f},
    {0x1.11dbc8p+18f, -0x1.90992ap-6f},  {0x1.12cb54p+18f, -0x1.b2f584p-10f}, {0x1.148d5cp+18f, -0x1.cb8f6ap-4f},
    {0x1.14c6b2p+18f, -0x1.9273bap-14f}, {0x1.153cdep+18f, -0x1.dc6bdap+3f},  {0x1.157832p+18f, -0x1.0637d4p-10f},
    {0x1.1584c2p+18f, 0x1.d98dc4p-3f},   {0x1.19601ap+18f, 0x1.61f5acp+2f},   {0x1.1b2aaep+18f, 0x1.1a260ep-13f},
    {0x1.1c3cp+18f, 0x1.af07aep-4f},     {0x1.1e304cp+18f, 0x1.2f0a1ap-14f},  {0x1.1ea86cp+18f, -0x1.38dda2p+1f},
    {0x1.223f26p+18f, -0x1.7e21bp+3f},   {0x1.23530cp+18f, 0x1.90f4f4p-2f},   {0x1.249448p+18f, -0x1.1a6374p-15f},
    {0x1.24c68cp+18f, 0x1.1725ap-7f},    {0x1.268fa6p+18f, -0x1.a2a166p-10f}, {0x1.272926p+18f, -0x1.d81e3cp+3f},
    {0x1.284b66p+18f, -0x1.5c1034p-11f}, {0x1.29192cp+18f, 0x1.abbe02p-5f},   {0x1.293186p+18f, 0x1.9b893ap-3f},
    {0x1.294ap+18f, -0x1.e58a12p+2f},    {0x1.2a9f84p+18f, -0x1.d4f788p-12f}, {0x1.2af844p+18f, -0x1.4a6a78p-18f},
    {0x1.2bff6p+18f, 0x1.e6c5c6p-5f},    {0x1.2c058ep+18f, -0x1.7eb0f4p+2f},  {0x1.2da926p+18f, 0x1.4d3bp+2f},
    {0x1.2ded64p+18f, -0x1.1fad7p-4f},   {0x1.2dfde2p+18f, -0x1.a757c6p-13f}, {0x1.2e1704p+18f, 0x1.0b0548p-8f},
    {0x1.2e17ccp+18f, 0x1.f55c14p-3f},   {0x1.315c4p+18f, 0x1.6cfe12p-15f},   {0x1.31b686p+18f, 0x1.697b64p+1f},
    {0x1.3276fep+18f, -0x1.1ac51ap-4f},  {0x1.33d548p+18f, 0x1.45699ap-6f},   {0x1.34091ep+18f, -0x1.42ab7ep-11f},
    {0x1.35295cp+18f, -0x1.025c5ap-4f},  {0x1.3552fcp+18f, -0x1.941a5p-9f},   {0x1.355ec4p+18f, -0x1.bca86ap-7f},
    {0x1.36049p+18f, 0x1.27021ep+2f},    {0x1.379f2p+18f, 0x1.c44fc6p+2f},    {0x1.382d68p+18f, 0x1.786adep-4f},
    {0x1.386c96p+18f, 0x1.d8ceb8p+3f},   {0x1.38a26ep+18f, -0x1.3bf41cp-5f},  {0x1.397bfcp+18f, 0x1.33177cp-9f},
    {0x1.3ac76cp+18f, -0x1.dda9ecp-6f},  {0x1.3cfc1ep+18f, 0x1.8c6bep-2f},    {0x1.3e2438p+18f, 0x1.fa2fcap-14f},
    {0x1.3e7e8ap+18f, 0x1.d23c38p-6f},   {0x1.3f6e16p+18f, -0x1.339df4p-9f},  {0x1.3fa5d8p+18f, 0x1.51a90cp-2f},
    {0x1.41d6c2p+18f, -0x1.eb3074p+2f},  {0x1.423d82p+18f, -0x1.621b3p-3f},   {0x1.428d66p+18f, -0x1.7570c6p+3f},
    {0x1.438b4ep+18f, 0x1.bcca08p-7f},   {0x1.439716p+18f, 0x1.9393d8p-9f},   {0x1.44a3b2p+18f, 0x1.8fe4cep-3f},
    {0x1.478dd2p+18f, -0x1.8e9c12p-15f}, {0x1.4ae52ap+18f, -0x1.58dd56p+1f},  {0x1.4b44fp+18f, -0x1.54ccacp-11f},
    {0x1.4b4feep+18f, 0x1.9ed31ap-3f},   {0x1.4b5af6p+18f, -0x1.eebec4p+0f},  {0x1.4c2cb2p+18f, 0x1.f04dd8p+1f},
    {0x1.4df1cep+18f, 0x1.2bad4p-17f},   {0x1.4e86b8p+18f, 0x1.c6f536p+3f},   {0x1.4f04acp+18f, 0x1.541522p+0f},
    {0x1.509eacp+18f, 0x1.5e2a16p-11f},  {0x1.50c204p+18f, 0x1.93ca6ap-5f},   {0x1.51502cp+18f, -0x1.efdc78p-13f},
    {0x1.521acep+18f, -0x1.63031p-8f},   {0x1.525a6cp+18f, 0x1.a19474p-10f},  {0x1.542386p+18f, -0x1.17473ep-7f},
    {0x1.542b6ap+18f, 0x1.1755dp+1f},    {0x1.5455cap+18f, 0x1.f18ae4p-16f},  {0x1.54ae8ap+18f, -0x1.f939e2p-12f},
    {0x1.5595bp+18f, -0x1.8abb48p+3f},   {0x1.587626p+18f, 0x1.1bac78p-4f},   {0x1.58b9b2p+18f, -0x1.6b657ep-4f},
    {0x1.5994d2p+18f, 0x1.8073a2p-6f},   {0x1.5a5088p+18f, -0x1.1eee88p-4f},  {0x1.5b1cbcp+18f, -0x1.7a7e7ap-5f},
    {0x1.5babaep+18f, -0x1.bc6b12p-3f},  {0x1.5bf8a4p+18f, 0x1.125baep-2f},   {0x1.611dc2p+18f, 0x1.c0137cp-14f},
    {0x1.617ccap+18f, 0x1.d953a6p-4f},   {0x1.6371ep+18f, 0x1.0744c6p-10f},   {0x1.639c22p+18f, 0x1.14deap+3f},
    {0x1.64fb5cp+18f, -0x1.de26dap-8f},  {0x1.661ebep+18f, 0x1.b40276p-10f},  {0x1.665e5cp+18f, -0x1.679e8ep-8f},
    {0x1.67da7ep+18f, 0x1.394e14p-11f},  {0x1.681906p+18f, -0x1.bfca46p+3f},  {0x1.685828p+18f, 0x1.681a6ep-6f},
    {0x1.688ffcp+18f, -0x1.ef3d72p+1f},  {0x1.69d836p+18f, 0x1.1d8fdap-2f},   {0x1.6a328ap+18f, 0x1.4a4f72p-3f},
    {0x1.6a550ap+18f, -0x1.a1bc1p+1f},   {0x1.6a875cp+18f, -0x1.016a58p-14f}, {0x1.6ca28cp+18f, 0x1.df7a6p+3f},
    {0x1.6de5bap+18f, 0x1.81e21ep-13f},  {0x1.6e7574p+18f, 0x1.3f13dp-4f},    {0x1.6ebf3ep+18f, 0x1.2f5648p+1f},
    {0x1.6fd6e2p+18f, 0x1.8187a6p-5f},   {0x1.70eb58p+18f, 0x1.7e47dep-16f},  {0x1.714418p+18f, 0x1.c23cb4p-12f},
    {0x1.739836p+18f, 0x1.656d9ep-11f},  {0x1.74e214p+18f, 0x1.9ccad8p-9f},   {0x1.75564p+18f, 0x1.fd347cp+1f},
    {0x1.774f54p+18f, 0x1.0919a6p-16f},  {0x1.7819f6p+18f, 0x1.548d44p-8f},   {0x1.790b14p+18f, -0x1.2a66f4p-9f},
    {0x1.7b0696p+18f, -0x1.00012cp+3f},  {0x1.7db35p+18f, -0x1.c83d96p-15f},  {0x1.7e8b4cp+18f, -0x1.d40956p-8f},
    {0x1.7efd2ep+18f, 0x1.3c4e7cp-9f},   {0x1.80b8eep+18f, -0x1.3f9bb6p-13f}, {0x1.811f08p+18f, -0x1.8bbc6p-7f},
    {0x1.83262ep+18f, -0x1.8ae35p-9f},   {0x1.83d2f8p+18f, -0x1.74c208p-4f},  {0x1.8419a8p+18f, -0x1.87003ap-3f},
    {0x1.84200ap+18f, -0x1.7fc0f8p+2f},  {0x1.84427cp+18f, 0x1.209f0cp-1f},   {0x1.85405ep+18f, 0x1.4a6a56p+3f},
    {0x1.85ca68p+18f, -0x1.2860f2p-4f},  {0x1.869daep+18f, -0x1.edc668p-8f},  {0x1.870ca2p+18f, 0x1.681e8ep+3f},
    {0x1.871ceap+18f, 0x1.dd5f0ap-14f},  {0x1.886c48p+18f, 0x1.0aa02cp-3f},   {0x1.8a6226p+18f, 0x1.0fa0c8p-8f},
    {0x1.8ad408p+18f, 0x1.320a8cp-11f},  {0x1.8b1f6ep+18f, 0x1.b780acp-7f},   {0x1.8bc6b8p+18f, 0x1.00f284p-5f},
    {0x1.8c5d84p+18f, 0x1.761458p-8f},   {0x1.8d9a06p+18f, -0x1.db9f42p-2f},  {0x1.902dc4p+18f, -0x1.80ec36p-11f},
    {0x1.90df44p+18f, 0x1.64d3f8p-13f},  {0x1.91e984p+18f, -0x1.903364p-10f}, {0x1.92f556p+18f, -0x1.ac622ep-6f},
    {0x1.93e4e2p+18f, 0x1.335c8ep-15f},  {0x1.943da2p+18f, 0x1.b3b5a2p-12f},  {0x1.9465b2p+18f, -0x1.ba57dep-2f},
    {0x1.959348p+18f, -0x1.de70ccp-7f},  {0x1.981b3cp+18f, -0x1.c9ebdp-8f},   {0x1.994bf8p+18f, -0x1.c1f1c4p-7f},
    {0x1.9a48dep+18f, 0x1.054346p-19f},  {0x1.9bb152p+18f, 0x1.54f4ap+1f},    {0x1.9e357ep+18f, -0x1.787d3cp+2f},
    {0x1.9e629ap+18f, 0x1.d688e8p+3f},   {0x1.a0acdap+18f, -0x1.5404f6p-15f}, {0x1.a300f8p+18f, -0x1.18a5d6p-10f},
    {0x1.a3b278p+18f, -0x1.5ca9dcp-13f}, {0x1.a4ad02p+18f, 0x1.6b071p-3f},    {0x1.a5add6p+18f, -0x1.c56386p-10f},
    {0x1.a6d138p+18f, -0x1.ff9abcp-9f},  {0x1.a710d6p+18f, 0x1.4bdadcp-14f},  {0x1.a76996p+18f, -0x1.168bf4p-11f},
    {0x1.ac6c24p+18f, -0x1.efeac6p-6f},  {0x1.ad8e0cp+18f, -0x1.5fe22p+2f},   {0x1.b07a7p+18f, -0x1.75a2f8p-14f},
    {0x1.b0d33p+18f, -0x1.7cb874p-12f},  {0x1.b1ab2cp+18f, -0x1.bfce4ap-8f},  {0x1.b1dbdep+18f, 0x1.f7cb5ap-6f},
    {0x1.b25cacp+18f, -0x1.848a22p-8f},  {0x1.b2a99cp+18f, -0x1.e45f14p+0f},  {0x1.b3274ep+18f, -0x1.882fbep-11f},
    {0x1.b4c6c8p+18f, -0x1.c4fb4ap-5f},  {0x1.b6de6cp+18f, 0x1.a7952cp-15f},  {0x1.b7a90ep+18f, -0x1.503502p-8f},
    {0x1.b89a2cp+18f, 0x1.21b66cp-9f},   {0x1.b89ee2p+18f, -0x1.5ba914p-4f},  {0x1.b94524p+18f, -0x1.91d4f2p+3f},
    {0x1.b9e40ap+18f, -0x1.0dc832p-12f}, {0x1.bbbcdap+18f, 0x1.5838e8p-3f},   {0x1.bccb52p+18f, 0x1.bb8162p+3f},
    {0x1.bcd09cp+18f, -0x1.4340ecp+2f},  {0x1.bd4268p+18f, -0x1.8f91aap-17f}, {0x1.be8c46p+18f, -0x1.44ff04p-9f},
    {0x1.becbe4p+18f, 0x1.9d1d74p-8f},   {0x1.c04806p+18f, 0x1.caa436p-13f},  {0x1.c2b546p+18f, 0x1.8232cap-9f},
    {0x1.c3a664p+18f, -0x1.bf98bp-16f},  {0x1.c5ca8ap+18f, 0x1.c4827cp+1f},   {0x1.ca0a6p+18f, 0x1.11be8cp-14f},
    {0x1.ca632p+18f, -0x1.0f486cp-11f},  {0x1.caa852p+18f, -0x1.2f03acp+2f},  {0x1.cb3b1cp+18f, -0x1.b5b0c2p-8f},
    {0x1.cc2612p+18f, -0x1.d23838p+2f},  {0x1.cd5f4ep+18f, -0x1.867e58p-1f},  {0x1.cde66p+18f, -0x1.d93d9ap+0f},
    {0x1.cf5ddp+18f, -0x1.a4fa44p-1f},   {0x1.d061p+18f, -0x1.d325dcp-2f},    {0x1.d1789cp+18f, 0x1.7ed254p-10f},
    {0x1.d31104p+18f, -0x1.7ac73ap-5f},  {0x1.d373fap+18f, -0x1.afbf48p-14f}, {0x1.d3ccbap+18f, -0x1.6e3162p-12f},
    {0x1.d42bbcp+18f, -0x1.84da8p+0f},   {0x1.d48dfp+18f, -0x1.70083ap-3f},   {0x1.d5c84ep+18f, -0x1.669a1p+3f},
    {0x1.d67998p+18f, 0x1.44c56p-12f},   {0x1.d6d96ap+18f, -0x1.a9819ep-4f},  {0x1.d7049cp+18f, 0x1.1ceae4p-7f},
    {0x1.d85bd4p+18f, 0x1.92ffecp-8f},   {0x1.d8c83cp+18f, -0x1.4541b2p+0f},  {0x1.d8dca2p+18f, 0x1.5ed6dap-5f},
    {0x1.d99858p+18f, 0x1.ecccacp-9f},   {0x1.dfcc6ep+18f, 0x1.4f2a24p-1f},   {0x1.e03bf2p+18f, -0x1.b03a14p-16f},
    {0x1.e0f616p+18f, -0x1.359e4ap-4f},  {0x1.e2901p+18f, 0x1.2a06e6p-10f},   {0x1.e3419p+18f, 0x1.e7b25cp-13f},
    {0x1.e39a5p+18f, 0x1.cc9008p-13f},   {0x1.e4768cp+18f, 0x1.cd68c8p+3f},   {0x1.e4cb0cp+18f, -0x1.ab933cp-8f},
    {0x1.e53ceep+18f, 0x1.d6c494p-10f},  {0x1.e54716p+18f, -0x1.9b2c48p+1f},  {0x1.e5b906p+18f, -0x1.8e4132p-5f},
    {0x1.e69feep+18f, -0x1.ae4ee2p-17f}, {0x1.e861c2p+18f, -0x1.5efab6p+3f},  {0x1.e93086p+18f, -0x1.b34bbcp-5f},
    {0x1.e9c58cp+18f, 0x1.5a1a38p+3f},   {0x1.ed03eap+18f, 0x1.af447ap-15f},  {0x1.ed0582p+18f, 0x1.60161cp+0f},
    {0x1.eea4f6p+18f, -0x1.bb712ap-6f},  {0x1.eec86ep+18f, 0x1.d0918ap+2f},   {0x1.ef0ca2p+18f, 0x1.c7197ep-7f},
    {0x1.f06248p+18f, 0x1.373434p-12f},  {0x1.f24084p+18f, 0x1.14ba14p+2f},   {0x1.f2b666p+18f, 0x1.aaf1ep-11f},
    {0x1.f30d94p+18f, 0x1.d5afe4p-6f},   {0x1.f367e6p+18f, -0x1.797a9ep-14f}, {0x1.f5dab2p+18f, -0x1.76fc5p+1f},
    {0x1.f66d84p+18f, -0x1.e9db96p-14f}, {0x1.f7fbb6p+18f, 0x1.7ef67p-4f},    {0x1.f82944p+18f, -0x1.1905e4p-9f},
    {0x1.f8fbc2p+18f, -0x1.52d762p-2f},  {0x1.f94ca6p+18f, 0x1.fda93p-8f},    {0x1.f97322p+18f, 0x1.534c72p-12f},
    {0x1.f9bcf4p+18f, 0x1.b568bep-2f},   {0x1.fb0616p+18f, 0x1.4f220ap+1f},   {0x1.fcd18p+18f, 0x1.480336p-14f},
    {0x1.fd48dcp+18f, 0x1.446ecep+0f},   {0x1.fe1b5ep+18f, 0x1.4daf8cp-9f},
};

// floor(sin(wavePhase) * 38): the window products within 1e-11 of a whole number.
struct WindowCase {
    // The argument of the sine in radians, again as an exact float. The first row is 74900.28125,
    // which lies about 5.6e-7 from the bottom of a sine wave; so near a turning point the sine is
    // flat, and the product misses -38 by only about 6e-12.
    float wavePhase;
    // The whole number before it is scaled to a window start, so a row shows the decision itself.
    // waveBaseOf turns it into floor * 40 + 1520: -38 gives 0 and 37 gives 3000. Taking 38 where
    // 37 is right would give 3040, a whole step of 40 too far.
    int floor;
};
// All nine phases sit at a crest or a trough of the sine. At a crest the product stays just under
// 38 and the floor is 37; at a trough it stays just above -38 and the floor is -38. The list
// reaches to 1e-11, ten times the 1e-12 margin in waveBaseOf, so it also holds rows that the
// double floor must get right alone: the first, some 6e-12 away, is one of them.
const WindowCase kWindowCases[] = {
    {0x1.249448p+16f, -38}, {0x1.07febap+17f, 37}, {0x1.e69feep+17f, -38}, {0x1.741d56p+18f, 37}, {0x1.c07466p+18f, -38},
    {0x1.17e28p+19f, 37},   {0x1.87331ap+19f, 37}, {0x1.ad5ea2p+19f, -38}, {0x1.f683b4p+19f, 37},
};

// Takes each row through the same route a frame's sway uses, a double sine from the ring with
// exactSineOf as the fallback, and then through the exact formula alone. Both must give the
// recorded floor.
TEST(HardestDecisions, SwayOffsetsAreTheX87s) {
    // One ring serves all the rows, so it is moved from one distant n to the next, from 74797 up
    // to 16770200, as well as being read.
    SwaySines ring;
    // The checks are EXPECT and not ASSERT, so a run goes on past a bad row and reports all of
    // them. On a new target the pattern of failing rows tells more than the first one does.
    for (const SwayCase& c : kSwayCases) {
        // This has to come before ring.from(c.n) below, which hands out a pointer to sines the
        // ring must already hold. The 1 matches the count given to swayOffsets; a larger count
        // there needs a larger one here.
        ring.cover(c.n, 1);
        // No right answer can be 99, since the amplitudes lie within -15..15 and the sine within
        // -1..1. If swayOffsets left the result unwritten, the comparison would fail instead of
        // passing by luck.
        std::int32_t offset = 99;
        // With a count of 1 the SSE2 loop, which needs two cells, does not run, and the cell goes
        // on to swayOffsetsPortable. So on every target this row is decided by the same steps:
        // floor the double product, and if it lies within kNearWhole of a whole number, call
        // exactSineOf for c.n and floor again in Ext.
        swayOffsets(ring.from(c.n), c.n, SwaySines::exactSineOf, c.amplitude, 1, &offset);
        // The message names n and the amplitude, which together are enough to find the row and
        // work the product out by hand.
        EXPECT_EQ(offset, c.offset) << "n " << c.n << ", amplitude " << c.amplitude;
        // Leaves out the ring and the margin, so it tests the sine and the multiplication in Ext
        // on their own. If this fails, the fallback inside swayOffsets cannot give the recorded
        // offset either, and the trouble lies below the shortcut.
        EXPECT_EQ(static_cast<std::int32_t>(extFloor(SwaySines::exactSineOf(c.n) * Ext{c.amplitude})), c.offset) << "n " << c.n;
    }
}

// The result is a rounded float, not a whole number, so the danger here is a neighbouring float.
// Both checks compare exactly: a tolerance would hide the one-step difference the rows are there
// to catch.
TEST(HardestDecisions, AmplitudesAreTheX87s) {
    for (const AmplitudeCase& c : kAmplitudeCases) {
        // swayAmplitudeOf rounds the double estimate to a float and measures how far the estimate
        // lies from the halfway points above and below it. Under 1e-12 from either, it drops the
        // estimate and works in Ext; otherwise it returns the rounded float. A margin made too
        // small would show here as an amplitude one float away from the recorded one.
        EXPECT_EQ(swayAmplitudeOf(c.swayPhase), c.amplitude) << "swayPhase " << c.swayPhase;
        // The factor 15 is applied in Ext and the product rounded once, in store. Rounding the
        // sine to a float first would lose the digits that tell which side of the halfway point
        // the product is on.
        EXPECT_EQ(store(extSin(Ext{c.swayPhase}) * 15), c.amplitude) << "swayPhase " << c.swayPhase;
    }
}

// Here a wrong decision is not a small error: it moves the window start by 40. The first check
// covers the scaled value a frame uses, the second only the floor.
TEST(HardestDecisions, WindowStartsAreTheX87s) {
    for (const WindowCase& c : kWindowCases) {
        // The expected value is worked out in int and is 0 or 3000 for these rows, both exact as
        // floats, so the equality is a fair one. waveBaseOf reaches it either from the double
        // floor or, within 1e-12 of a whole number, from the floor in Ext.
        EXPECT_EQ(waveBaseOf(c.wavePhase), static_cast<float>(c.floor * 40 + 1520)) << "wavePhase " << c.wavePhase;
        // Stops before the scaling by 40 and the shift by 1520, so a failure shows the bare floor,
        // 38 against 37 for example. store loses nothing, since whole numbers this small are exact
        // in a float.
        EXPECT_EQ(store(extFloor(extSin(Ext{c.wavePhase}) * 38)), static_cast<float>(c.floor)) << "wavePhase " << c.wavePhase;
    }
}

}  // namespace
}  // namespace leafshow
