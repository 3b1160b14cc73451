// Every decision the long double formulas make over the whole life of the
// show, and how far each lies from the point where it would go the other way.
// The show's state is finite: frameCount stops at frame 16,777,216, swayPhase
// (and so the amplitude) at 16,832,417 and wavePhase (the window) at
// 18,073,720, after which every frame repeats. Run on x86-64, where long
// double is the x87 format the frames are defined by.
//
// Another target's expressions (binary128 long double in WebAssembly and on
// aarch64, s390x and riscv64, IBM's double-double on ppc64el, the engine's own
// double-double on armhf) may differ from the x87 result: their sine is more
// exact, and their quotient n / 100 keeps more bits, which moves sin(n / 100)
// by up to 7.1e-15 near n = 2^24.
// So a decision is the same on every such target when its x87 value lies
// further from the turning point than that difference can reach:
//   sway offset floor(sinl(n / 100) * amplitude): 15 * 7.2e-15 = 1.1e-13;
//   amplitude store(sinl(swayPhase) * 15), to a halfway point between floats,
//   and window floor(sinl(wavePhase) * 38), to a whole number: a few ulps of
//   the 64-bit result, below 1e-17 (the phases are floats, exact everywhere);
//   height map floor((sinl(I / 6.36) - cosl(J / 6.36)) * 6.5): below 1e-17.
// The margins asked for below are ten times those.
//
// With --cases it prints instead, as rows of C++ initializers, every decision
// of the show that the quick test of any target may leave to its exact path
// (engine/quick_sines_test.cpp pins them): each sway product flagged here,
// each amplitude within 2e-12 of a float tie and each window product within
// 1e-11 of a whole number (the quick tests' margins are 1e-9 and 1e-12).
#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "engine/numbers.h"
#include "engine/presentation.h"
#include "engine/quick_sines.h"
#include "engine/sway_sines.h"

namespace leafshow {
namespace {

constexpr std::int64_t kSwayPhaseStops = 16832417;
constexpr std::int64_t kWavePhaseStops = 18073720;

// The closest approach of one kind of decision to its turning point.
struct Closest {
    const char* name;
    long double required;
    long double distance = 1;
    std::int64_t frame = 0;
    int cell = -1;
    std::int64_t decided = 0;  // decisions measured

    void see(long double d, std::int64_t atFrame, int atCell = -1) {
        ++decided;
        if (d < distance) {
            distance = d;
            frame = atFrame;
            cell = atCell;
        }
    }
    bool report() const {
        const bool holds = distance > required;
        std::printf("%-44s %12" PRId64 " measured, closest %.3Le (frame %" PRId64 ", cell %d), needed > %.0Le: %s\n", name, decided,
                    distance, frame, cell, required, holds ? "holds" : "FAILS");
        return holds;
    }
};

// The --cases rows: each decision close to its turning point, with its x87
// result, as engine/quick_sines_test.cpp's tables hold them.
struct CaseRows {
    std::vector<std::string> sways, amplitudes, windows;

    template <typename... Values>
    void add(std::vector<std::string>& rows, const char* format, Values... values) {
        char row[160];
        std::snprintf(row, sizeof row, format, values...);
        rows.emplace_back(row);
    }
    void print() const {
        auto section = [](const char* name, const std::vector<std::string>& rows) {
            std::printf("// %s: %zu\n", name, rows.size());
            for (const std::string& row : rows) std::printf("%s\n", row.c_str());
        };
        section("kSwayCases (n, amplitude, offset)", sways);
        section("kAmplitudeCases (swayPhase, amplitude)", amplitudes);
        section("kWindowCases (wavePhase, floor)", windows);
    }
};

long double toWhole(long double value) { return fabsl(value - roundl(value)); }

// Distance from value to the nearest point halfway between two floats, where
// storing it would round the other way.
long double toFloatTie(long double value) {
    const float stored = static_cast<float>(value);
    const long double up = (Ext{stored} + Ext{std::nextafter(stored, std::numeric_limits<float>::infinity())}) / 2;
    const long double down = (Ext{stored} + Ext{std::nextafter(stored, -std::numeric_limits<float>::infinity())}) / 2;
    return std::min(fabsl(value - up), fabsl(value - down));
}

}  // namespace
}  // namespace leafshow

int main(int argc, char** argv) {
    using namespace leafshow;
    const bool listCases = argc == 2 && std::strcmp(argv[1], "--cases") == 0;
    if (argc > 1 && !listCases) {
        std::fprintf(stderr, "usage: decision_margins [--cases]\n");
        return 2;
    }
    if (std::numeric_limits<long double>::digits != 64) {
        std::printf("long double here is not the x87 format; nothing to measure\n");
        return 0;
    }
    Closest heights{"height map (4000 cells)", 1e-16L};
    Closest amplitudes{"sway amplitude, to a float tie", 1e-16L};
    Closest windows{"window start, to a whole number", 1e-16L};
    Closest sways{"sway offsets the quick test cannot decide", 1.1e-12L};

    const Ext divisor = 6.36f;
    for (int row = 0; row < kHeightMapRows; ++row) {
        for (int column = 0; column < kScreenColumns; ++column) {
            const Ext product = (sinl(static_cast<Ext>(column) / divisor) - cosl(static_cast<Ext>(row) / divisor)) * Ext{6.5};
            heights.see(toWhole(product), 0, row * kScreenColumns + column);
        }
    }

    CaseRows cases;
    TextScreen screen;
    Presentation presentation(screen);
    SwaySines ring;
    // Products whose double estimate lies within this of a whole number are
    // measured in long double: more than any target's quick test sends there.
    constexpr double kFlagged = 2 * kNearWhole;
    for (std::int64_t frame = 1; frame <= kWavePhaseStops + 2; ++frame) {
        presentation.skipFrame();
        const Ext windowProduct = sinl(Ext{presentation.wavePhase}) * 38;
        windows.see(toWhole(windowProduct), frame);
        if (toWhole(windowProduct) < 1e-11L) {
            cases.add(cases.windows, "{%af, %.0Lf},  // %.1Le", static_cast<double>(presentation.wavePhase), floorl(windowProduct),
                      toWhole(windowProduct));
        }
        if (frame > kSwayPhaseStops + 2) continue;
        const Ext amplitudeProduct = sinl(Ext{presentation.swayPhase}) * 15;
        const float amplitude = store(amplitudeProduct);
        amplitudes.see(toFloatTie(amplitudeProduct), frame);
        if (toFloatTie(amplitudeProduct) < 2e-12L) {
            cases.add(cases.amplitudes, "{%af, %af},  // %.1Le", static_cast<double>(presentation.swayPhase),
                      static_cast<double>(amplitude), toFloatTie(amplitudeProduct));
        }
        const auto first = static_cast<std::int64_t>(presentation.frameCount);
        ring.cover(first, kFrameCells);
        const double* sines = ring.from(first);
        const double a = amplitude;
        // The products lie in -15..15, so truncating product + 16 is its
        // floor plus 16 (a conversion the compiler can vectorize); the sum
        // loses bits below 4e-15, nothing beside kFlagged.
        bool flagged = false;
        for (int cell = 0; cell < kFrameCells; ++cell) {
            const double shifted = sines[cell] * a + 16;
            const double fraction = shifted - static_cast<double>(static_cast<std::int32_t>(shifted));
            flagged |= (fraction < kFlagged) | (fraction > 1 - kFlagged);
        }
        if (!flagged) continue;
        for (int cell = 0; cell < kFrameCells; ++cell) {
            const double product = sines[cell] * a;
            const double fraction = product - std::floor(product);
            if (fraction < kFlagged || fraction > 1 - kFlagged) {
                const Ext exact = SwaySines::exactSineOf(first + cell) * Ext{amplitude};
                sways.see(toWhole(exact), frame, cell);
                cases.add(cases.sways, "{%" PRId64 ", %af, %.0Lf},  // %.1Le", first + cell, static_cast<double>(amplitude), floorl(exact),
                          toWhole(exact));
            }
        }
    }
    if (listCases) {
        cases.print();
        return 0;
    }
    std::printf("frames 1 to %" PRId64 " (every counter has stopped by %" PRId64 ")\n", kWavePhaseStops + 2, kWavePhaseStops);
    bool holds = true;
    for (const Closest* closest : {&heights, &amplitudes, &windows, &sways}) holds = closest->report() && holds;
    return holds ? 0 : 1;
}
