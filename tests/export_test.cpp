// The picture exports as a user makes them, decoded by tools nobody here
// wrote: libpng for PNG, giflib, ImageMagick and ffmpeg for GIF, ffmpeg for video.
#include <gif_lib.h>
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <memory>

#include "render/rasterizer.h"
#include "tests/files.h"
#include "tests/pictures.h"
#include "tests/process.h"

namespace leafshow {
namespace {

using namespace leafshow::testing;

// Splits packed RGB frames of one size as a decoder printed them.
std::vector<RgbImage> splitFrames(const std::string& bytes, int width, int height) {
    std::vector<RgbImage> frames;
    const std::size_t frameBytes = static_cast<std::size_t>(width * height * 3);
    // A tail shorter than a whole frame is dropped and empty input gives no frames, so callers
    // check the number of frames they get back.
    for (std::size_t at = 0; at + frameBytes <= bytes.size(); at += frameBytes) {
        frames.push_back({width, height,
                          std::vector<std::uint8_t>(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                                                    bytes.begin() + static_cast<std::ptrdiff_t>(at + frameBytes))});
    }
    return frames;
}

// Runs the program once per case and compares its PNG with the rasterizer's drawing of the same
// frame, taken from a separate headless run. Only the last frame of a range counts: --from 8700
// --to 8707 must give frame 8707.
TEST(Export, PngIsTheLastFrameAsTheRasterizerDrawsIt) {
    const struct {
        std::vector<std::string> options;
        std::int64_t lastFrame;
        PictureShape shape;
        int width, height;
    } cases[] = {
        {{"--to", "40"}, 40, {2, false}, 640, 480},  // the defaults: scale 2, 4:3
        {{"--from", "8700", "--to", "8707", "--scale", "1", "--square"}, 8707, {1, true}, 320, 200},
        {{"--to", "3", "--scale=3"}, 3, {3, false}, 960, 720},
    };
    const TemporaryFolder folder("export");
    for (const auto& c : cases) {
        const std::string path = folder / "frame.png";
        std::vector<std::string> args = {"--headless", "--png", path};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const auto result = runProcess(leafshowBinary(), args);
        ASSERT_EQ(result.exitStatus, 0) << result.err;
        EXPECT_TRUE(result.out.empty());
        const RgbImage png = readPng(path);
        ASSERT_EQ(png.width, c.width);
        ASSERT_EQ(png.height, c.height);
        EXPECT_TRUE(png == rasterized(headlessFrames(c.lastFrame, c.lastFrame).back(), c.shape)) << "frame " << c.lastFrame;
    }
}

// Frames as giflib stores them: delays, and whether the animation loops.
struct GifFacts {
    // Stays 0 when the file cannot be opened or decoded, which the caller's check of the frame
    // count then catches.
    int frames = 0;
    // In hundredths of a second, the unit GIF stores; one entry a frame.
    std::vector<int> delays;
    // Set only for an endless loop, a repeat count of 0; a finite count leaves it false.
    bool loops = false;
    int width = 0, height = 0;
};

GifFacts readGif(const std::string& path) {
    int error = 0;
    GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
    if (!gif) return {};
    GifFacts facts;
    if (DGifSlurp(gif) == GIF_OK) {
        facts.frames = gif->ImageCount;
        facts.width = gif->SWidth;
        facts.height = gif->SHeight;
        for (int i = 0; i < gif->ImageCount; ++i) {
            // Zeroed because a frame without a graphics control block leaves it untouched: its
            // delay then reads as 0, which expectDelaysKeepTime rejects.
            GraphicsControlBlock control{};
            DGifSavedExtensionToGCB(gif, i, &control);
            facts.delays.push_back(control.DelayTime);
        }
        const SavedImage& first = gif->SavedImages[0];
        // giflib keeps each sub-block as an entry of its own: the 11-byte application name first,
        // its data next. The blocks are thus checked in pairs, and the bound leaves the last one
        // as a follower only.
        for (int i = 0; i + 1 < first.ExtensionBlockCount; ++i) {
            const ExtensionBlock& block = first.ExtensionBlocks[i];
            const ExtensionBlock& next = first.ExtensionBlocks[i + 1];
            // The byte counts are tested before the bytes, so that a short block is not read past
            // its end. The data is a 1 followed by the repeat count, low byte first: 1, 0, 0 means
            // forever.
            facts.loops |= block.Function == APPLICATION_EXT_FUNC_CODE && block.ByteCount == 11 &&
                           std::string(reinterpret_cast<char*>(block.Bytes), 11) == "NETSCAPE2.0" && next.ByteCount == 3 &&
                           next.Bytes[0] == 1 && next.Bytes[1] == 0 && next.Bytes[2] == 0;
        }
    }
    DGifCloseFile(gif, &error);
    return facts;
}

// After every frame the animation's clock is within 0.01 s of frames x 54.925 ms.
void expectDelaysKeepTime(const std::vector<int>& delays) {
    // Delays count units of 10 ms and a frame lasts 5.4925 of them, so fives and sixes must mix
    // evenly. 5, 6 gives 110 ms against 109.85; 5, 5, 5 gives 150 against 164.775 and fails at the
    // third frame.
    int total = 0;
    for (std::size_t n = 0; n < delays.size(); ++n) {
        ASSERT_TRUE(delays[n] == 5 || delays[n] == 6) << "frame " << n + 1 << ": " << delays[n];
        total += delays[n];
        // Checked after each frame and not just at the end, so an error that later evens out still
        // fails. ASSERT leaves only this function; the calling test goes on.
        ASSERT_LE(std::abs(total * 10.0 - static_cast<double>(n + 1) * 54.925), 10.0) << "after frame " << n + 1;
    }
}

TEST(Export, GifHoldsEveryFrameWithDelaysThatKeepTime) {
    const TemporaryFolder folder("export");
    const std::string path = folder / "show.gif";
    // Without --to the export should run for 182 frames, here 100 to 281: 182 x 54.925 ms is 9.996
    // s.
    const auto tenSeconds = runProcess(leafshowBinary(), {"--headless", "--gif", path, "--from", "100"});
    ASSERT_EQ(tenSeconds.exitStatus, 0) << tenSeconds.err;
    const GifFacts facts = readGif(path);
    EXPECT_EQ(facts.frames, 182);
    EXPECT_EQ(facts.width, 640);
    EXPECT_EQ(facts.height, 480);
    EXPECT_TRUE(facts.loops);
    expectDelaysKeepTime(facts.delays);
    int total = 0;
    for (int delay : facts.delays) total += delay;
    // Stricter than the running check, which at 182 frames would also let 999 pass (9990 ms
    // against 9996.35); it also fails when no delays were read.
    EXPECT_EQ(total, 1000);
}

// Each frame stores only what changed, its unchanged pixels transparent or
// not; the decoders piece the frames together as a viewer shows them. Every
// frame is the rasterizer's, pixel for pixel: the default export (frames 1 to
// 182 at scale 2), the message's last frames at scale 1 and a short one at
// scale 3.
TEST(Export, GifFramesComposeToTheRasterizedFrames) {
    const struct {
        std::vector<std::string> options;
        std::int64_t from, to;
        PictureShape shape;
        int width, height;
        bool imageMagick;  // else ffmpeg
    } cases[] = {
        {{}, 1, 182, {2, false}, 640, 480, false},
        {{"--from", "8700", "--to", "8712", "--scale", "1", "--square"}, 8700, 8712, {1, true}, 320, 200, true},
        {{"--to", "20", "--scale", "3"}, 1, 20, {3, false}, 960, 720, false},
    };
    for (const auto& c : cases) {
        const TemporaryFolder folder("export");
        const std::string path = folder / "frames.gif";
        std::vector<std::string> args = {"--headless", "--gif", path};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const auto result = runProcess(leafshowBinary(), args);
        ASSERT_EQ(result.exitStatus, 0) << result.err;
        // -coalesce lays each partial frame over the ones before it, giving full pictures;
        // passthrough keeps ffmpeg from repeating or dropping frames to even out the delays of 5
        // and 6. Both print bare RGB, a byte a channel, as splitFrames needs.
        const auto decoded = c.imageMagick ? runProcess(programPath("convert"), {path, "-coalesce", "-depth", "8", "rgb:-"})
                                           : runProcess(programPath("ffmpeg"), {"-v", "error", "-i", path, "-fps_mode", "passthrough", "-f",
                                                                                "rawvideo", "-pix_fmt", "rgb24", "-"});
        ASSERT_EQ(decoded.exitStatus, 0) << decoded.err;
        const std::vector<RgbImage> frames = splitFrames(decoded.out, c.width, c.height);
        const std::vector<DisplayMemory> expected = headlessFrames(c.from, c.to);
        ASSERT_EQ(frames.size(), expected.size()) << path;
        for (std::size_t i = 0; i < frames.size(); ++i) {
            ASSERT_TRUE(frames[i] == rasterized(expected[i], c.shape)) << path << ": frame " << c.from + static_cast<std::int64_t>(i);
        }
    }
}

// Video frames keep square pixels; the stream's sample aspect makes them 4:3
// unless --square is given. Even scales use 4:2:0, odd ones 4:4:4.
TEST(Export, VideoDecodesToThePngExportOfTheSameFrames) {
    const struct {
        std::vector<std::string> options;
        int scale;
        // 5:6 turns 640x400 into 4:3: 640 x 5/6 is 533.3, and 533.3/400 is 1.333.
        const char* aspect;
        // 4:2:0 keeps one colour sample for 2x2 pixels. At scale 2 such a block lies within one
        // enlarged pixel, so no colours mix; at scale 1 it would span four, hence 4:4:4.
        const char* pixelFormat;
    } cases[] = {{{}, 2, "5:6", "yuv420p"}, {{"--square", "--scale", "1"}, 1, "1:1", "yuv444p"}};
    const TemporaryFolder folder("export");
    for (const auto& c : cases) {
        const std::string video = folder / "show.y4m", still = folder / "still.png";
        std::vector<std::string> args = {"--headless", "--from", "300", "--to", "306", "--y4m", video};
        args.insert(args.end(), c.options.begin(), c.options.end());
        ASSERT_EQ(runProcess(leafshowBinary(), args).exitStatus, 0);
        // Frame 306 is the last of the video. The still takes --square in both cases because video
        // frames are stored unstretched: at scale 2 it must be 640x400, not 640x480.
        const std::vector<std::string> stillArgs = {"--headless", "--png",    still,     "--to",
                                                    "306",        "--square", "--scale", std::to_string(c.scale)};
        ASSERT_EQ(runProcess(leafshowBinary(), stillArgs).exitStatus, 0);

        const auto probe = runProcess(programPath("ffprobe"), {"-v", "error", "-show_streams", video});
        EXPECT_NE(probe.out.find("sample_aspect_ratio=" + std::string(c.aspect)), std::string::npos) << probe.out;
        EXPECT_NE(probe.out.find("r_frame_rate=596591/32768"), std::string::npos) << probe.out;  // 1193182/65536
        EXPECT_NE(probe.out.find(std::string("pix_fmt=") + c.pixelFormat), std::string::npos) << probe.out;

        const auto decoded = runProcess(programPath("ffmpeg"), {"-v", "error", "-i", video, "-f", "rawvideo", "-pix_fmt", "rgb24", "-"});
        ASSERT_EQ(decoded.exitStatus, 0) << decoded.err;
        const std::vector<RgbImage> frames = splitFrames(decoded.out, 320 * c.scale, 200 * c.scale);
        const std::vector<DisplayMemory> expected = headlessFrames(300, 306);
        // With the counts equal, one index serves both lists, and frames.back() below is frame
        // 306, the one the still shows.
        ASSERT_EQ(frames.size(), expected.size());
        // Limited-range 8-bit YUV and back is off by up to 3 in a channel; a wrong colour is off by 85 at least.
        for (std::size_t i = 0; i < frames.size(); ++i) {
            EXPECT_LE(largestChannelDifference(frames[i], rasterized(expected[i], {c.scale, true})), 3) << "frame " << 300 + i;
        }
        EXPECT_LE(largestChannelDifference(frames.back(), readPng(still)), 3);
    }
}

// Every case must fail before it writes anything: standard output stays empty, and never.out, the
// good output beside a bad option in three cases, must not exist at the end.
TEST(Export, PictureOptionsThatCannotWorkRunNothing) {
    const TemporaryFolder folder("export");
    const std::string out = folder / "never.out";
    const std::string notAFont = folder / "not-a-font.psf";
    // The unnamed stream closes at the end of this statement, so the text is in the file before
    // the program runs.
    std::ofstream(notAFont) << "just text";
    // A bad command line (2) is told with the hint to read the help; what
    // the system refuses, or a font that is none (1), on its own line.
    const struct {
        std::vector<std::string> args;
        std::string problem;
        int exitStatus;
    } cases[] = {
        {{"--headless", "--to", "3", "--y4m", "-", "--dump-screen", "-"}, "can write to standard output", 2},
        {{"--headless", "--to", "3", "--png", "-", "--gif", "-"}, "can write to standard output", 2},
        {{"--headless", "--to", "3", "--png", "/nonexistent-dir/x.png"},
         "cannot write '/nonexistent-dir/x.png': No such file or directory",
         1},
        {{"--headless", "--to", "3", "--gif", "/nonexistent-dir/x.gif", "--png", out}, "cannot write '/nonexistent-dir/x.gif'", 1},
        {{"--headless", "--to", "3", "--gif", "-", "--png", "/nonexistent-dir/x.png"}, "cannot write '/nonexistent-dir/x.png'", 1},
        {{"--headless", "--to", "3", "--gif", out, "--y4m", "/nonexistent-dir/x.y4m"}, "cannot write '/nonexistent-dir/x.y4m'", 1},
        {{"--headless", "--to", "3", "--png", out, "--font", "/nonexistent/font.psf"},
         "cannot read the font '/nonexistent/font.psf': No such file",
         1},
        {{"--window", "--font", notAFont}, "cannot read the font '" + notAFont + "': bad magic", 1},
    };
    for (const auto& c : cases) {
        const auto result = runProcess(leafshowBinary(), c.args);
        EXPECT_EQ(result.exitStatus, c.exitStatus) << c.problem;
        EXPECT_TRUE(result.out.empty());
        EXPECT_NE(result.err.find(c.problem), std::string::npos) << result.err;
        EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), c.exitStatus == 2 ? 2 : 1) << result.err;
    }
    EXPECT_FALSE(std::ifstream(out).good());
}

// A font can come down a pipe: it is read once.
TEST(Export, FontFromAPipe) {
    const std::string bytes = readFile("/usr/share/consolefonts/Uni2-VGA8.psf.gz");
    // readFile gives an empty string for a file it cannot read, so a font that is not installed
    // stops the test here and not as a failed run.
    ASSERT_FALSE(bytes.empty());
    const TemporaryFolder folder("export");
    const std::string path = folder / "piped-font.png";
    // The last argument is fed to the program's standard input. A pipe cannot be rewound, so a
    // second read of the font would find it drained.
    const auto result = runProcess(leafshowBinary(), {"--headless", "--to", "3", "--png", path, "--font", "/dev/stdin"}, bytes);
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_TRUE(std::ifstream(path).good());
}

// Another font sets the cell size: the VGA 8x16 console font makes 320x400.
TEST(Export, FontFileSetsTheCellSize) {
    const TemporaryFolder folder("export");
    const std::string path = folder / "tall.png";
    // --square and scale 1 leave the size to the cells alone: 40 columns of 8 make 320, 25 rows of
    // 16 make 400, where cells 8 pixels high would make 200.
    const auto result = runProcess(leafshowBinary(), {"--headless", "--png", path, "--to", "5", "--scale", "1", "--square", "--font",
                                                      "/usr/share/consolefonts/Uni2-VGA16.psf.gz"});
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    const RgbImage png = readPng(path);
    EXPECT_EQ(png.width, 320);
    EXPECT_EQ(png.height, 400);
}

}  // namespace
}  // namespace leafshow
