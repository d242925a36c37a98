// A channel's trace task: the range carried over between its pieces, the
// files read into its buffer with gap markers where none is, the buffer
// given back.
#include "viewer/pass/trace_task.h"

#include "dblib/data_file.h"
#include "dblib/db_result.h"

#include <QGuiApplication>

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace kvt::viewer {
namespace {

namespace fs = std::filesystem;

class TraceTasks : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (QGuiApplication::instance() == nullptr) {
            static int argc = 1;
            static char name[] = "test_pass_workers";
            static char* argv[] = {name, nullptr};
            new QGuiApplication(argc, argv);  // lives until the process ends
        }
    }
};

// A piece left of the window is not drawn, but its values still widen the
// automatic range the next piece is drawn with, as in piecewise drawing.
TEST_F(TraceTasks, RangeCarriesOverFromPiecesNotDrawn) {
    const BandLayout layout = BandLayout::Make(400, 200, 1);
    const Band band = layout.BandOf(0);
    SampleBufferPool pool(1);
    TraceTask task;
    task.samples = PooledSamples(pool, 200);
    std::vector<float>& v = task.samples.samples();
    for (std::size_t i = 0; i < 100; ++i) v[i] = i % 2 == 0 ? 5000.0f : -5000.0f;  // loud
    for (std::size_t i = 100; i < 200; ++i) v[i] = i % 2 == 0 ? 10.0f : -10.0f;    // quiet
    task.pieces = {{0, 100, -150}, {100, 100, 20}};
    task.rate = 1000;  // no samples skipped at the ends of a piece
    task.samplesInWindow = 300;
    task.layout = layout;
    task.band = band;
    std::vector<float> quiet(v.begin() + 100, v.end());

    TraceResult result;
    RunTraceTask(task, result);
    EXPECT_EQ(result.done.wait_for(std::chrono::seconds(0)), std::future_status::ready);
    EXPECT_FALSE(result.failed);
    // An untimed task reads no clock.
    EXPECT_EQ(result.readSeconds, 0.0);
    EXPECT_EQ(result.reduceSeconds, 0.0);
    ASSERT_EQ(result.stretches.size(), 1u);
    EXPECT_TRUE(result.paths.empty());

    AmplitudeScale own;  // the quiet piece's own range would fill the band
    ChooseScale(quiet.data(), quiet.size(), 1000, ScaleSetting{}, own);
    AmplitudeScale carried;
    carried.top = 7500;  // the loud piece's range, widened by half on each side
    carried.bottom = -7500;
    carried.seen = true;
    std::vector<float> again = quiet;
    EXPECT_NE(result.stretches[0],
              BuildReducedTraceStretches(quiet.data(), quiet.size(), 20, 300, layout, band, own));
    ChooseScale(again.data(), again.size(), 1000, ScaleSetting{}, carried);
    EXPECT_EQ(result.stretches[0], BuildReducedTraceStretches(again.data(), again.size(), 20, 300,
                                                              layout, band, carried));

    // The buffer is back: the pool of one lends again at once.
    std::vector<float> next = pool.Acquire(10);
    pool.Release(std::move(next));
}

// The task reads the files the pass opened and marks the stretches no file
// covers; a file that fails to read after it was opened (here one cut short
// meanwhile) leaves gap markers where its samples would have gone.
TEST_F(TraceTasks, ReadsOpenedFilesAndMarksWhatNoFileCovers) {
    const fs::path dir =
        fs::temp_directory_path() / ("kvt-trace-jobs-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    {
        std::ofstream out(dir / "cut.dat", std::ios::binary);
        out << std::string(512 + 3 * 4, '\0');
    }
    {
        std::ofstream out(dir / "ramp.dat", std::ios::binary);
        const std::string header(512, '\0');
        out.write(header.data(), 512);
        for (float v = 1; v <= 4; ++v) out.write(reinterpret_cast<const char*>(&v), sizeof v);
    }
    const BandLayout layout = BandLayout::Make(400, 200, 1);
    SampleBufferPool pool(1);
    TraceTask task;
    task.samples = PooledSamples(pool, 10);
    std::fill(task.samples.samples().begin(), task.samples.samples().end(), 99.0f);
    task.gaps = {{0, 2}, {9, 10}};
    SegmentRead ramp;
    ASSERT_EQ(ramp.file.Open((dir / "ramp.dat").string(), kFloat32, 512, 4), db::kOk);
    ramp.at = 2;
    ramp.capacity = 8;  // the piece holds 4 samples: only those are written
    SegmentRead broken;
    ASSERT_EQ(broken.file.Open((dir / "cut.dat").string(), kFloat32, 512, 3), db::kOk);
    fs::resize_file(dir / "cut.dat", 512);
    broken.at = 6;
    broken.capacity = 4;
    task.reads.push_back(std::move(ramp));
    task.reads.push_back(std::move(broken));
    task.pieces = {{0, 10, 0}};
    task.rate = 1000;
    task.samplesInWindow = 10;
    task.layout = layout;
    task.band = layout.BandOf(0);
    task.timed = true;
    TraceResult result;
    RunTraceTask(task, result);
    EXPECT_FALSE(result.failed);
    EXPECT_GT(result.readSeconds, 0.0);  // a timed task measured its reads
    // The buffer is back in the pool as the task left it.
    std::vector<float> seen = pool.Acquire(10);
    const float g = kGapMarker;
    EXPECT_EQ(seen, (std::vector<float>{g, g, 1, 2, 3, 4, g, g, g, g}));
    pool.Release(std::move(seen));
    fs::remove_all(dir);
}

}  // namespace
}  // namespace kvt::viewer
