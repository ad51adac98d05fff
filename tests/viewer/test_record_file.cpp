// The record file: what a recording holds byte for byte, how a replay reads it back,
// files cut short, a failing disk, and the trace lines of both directions.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "generic/viewer/record_file.h"
#include "tests/support/capture_stderr.h"
#include "tests/support/viewer_process.h"

namespace {

// An argument area whose every byte tells the command and its place apart.
std::vector<uint8_t> area_for(int32_t code) {
    // The value depends on the place and the code: for code 13, byte 0 is 0*7 + 13*31 + 1 = 404,
    // kept as 148, and byte 1 is 155. The pattern repeats only after 256 bytes, so data shifted by
    // a few bytes fails the comparison.
    std::vector<uint8_t> area(ARG_AREA_BYTES);
    for (int i = 0; i < ARG_AREA_BYTES; i++)
        area[i] = (uint8_t)(i * 7 + code * 31 + 1);
    return area;
}

// Returns void because ASSERT_NE needs that. A failed open leaves only this helper, and the
// calling test goes on.
void write_bytes(const std::string &path, const std::vector<uint8_t> &bytes) {
    FILE *f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    // An empty vector may have a null data pointer, so nothing is written; the open alone has
    // already made the file zero bytes long.
    if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

std::vector<uint8_t> read_bytes(const std::string &path) {
    std::string text = read_file(path);
    return std::vector<uint8_t>(text.begin(), text.end());
}

class RecordFile : public ::testing::Test {
  protected:
    // The open recording is state shared by the whole process, so one left open by a failed
    // assertion would reach the next test.
    void TearDown() override { record_close(); }
};

TEST_F(RecordFile, RecordsEveryCommandButTheClosingQuit) {
    const std::string path = temp_path("record.bin");
    // The codes -1 and 300 exercise the upper code bytes: 300 is stored as 2C 01 00 00 and -1 as
    // four FF bytes.
    const int32_t codes[] = {13, 14, 15, 17, -1, 300, 2};
    ASSERT_NE(record_open(path.c_str(), "wb"), nullptr);
    for (int32_t code : codes) {
        std::vector<uint8_t> area = area_for(code);
        EXPECT_EQ(gzwrite(&code, area.data()), 1);
    }
    const int32_t quit = 0;
    std::vector<uint8_t> area = area_for(0);
    // The quit reports success although no record is kept for it; the size check below counts only
    // the codes in the array.
    EXPECT_EQ(gzwrite(&quit, area.data()), 1);
    EXPECT_EQ(record_file, nullptr) << "command 0 closes the recording";
    const int32_t late = 5;
    EXPECT_EQ(gzwrite(&late, area.data()), 0) << "nothing is written once closed";

    std::vector<uint8_t> file = read_bytes(path);
    const int n = (int)(sizeof codes / sizeof codes[0]);
    // This has to stop the test on a mismatch, since the loop below indexes the bytes by record
    // and would run past the end of a shorter file.
    ASSERT_EQ(file.size(), (size_t)n * RECORD_BYTES);
    for (int r = 0; r < n; r++) {
        SCOPED_TRACE("record " + std::to_string(r));
        const uint8_t *record = file.data() + r * RECORD_BYTES;
        uint32_t code = (uint32_t)codes[r];
        // The code goes first, least significant byte first.
        EXPECT_EQ(record[0], (uint8_t)code);
        EXPECT_EQ(record[1], (uint8_t)(code >> 8));
        EXPECT_EQ(record[2], (uint8_t)(code >> 16));
        EXPECT_EQ(record[3], (uint8_t)(code >> 24));
        std::vector<uint8_t> expected = area_for(codes[r]);
        EXPECT_TRUE(std::equal(expected.begin(), expected.begin() + RECORD_ARG_BYTES, record + 4))
            << "the first 1020 bytes of the area follow the code";
    }
}

TEST_F(RecordFile, ReplayGivesBackCodesAndAreasWithTheLastFourBytesZero) {
    const std::string path = temp_path("replay.bin");
    const int32_t codes[] = {9, 15, 21};
    ASSERT_NE(record_open(path.c_str(), "wb"), nullptr);
    for (int32_t code : codes) {
        std::vector<uint8_t> area = area_for(code);
        ASSERT_EQ(gzwrite(&code, area.data()), 1);
    }
    // No quit was written here, so the recording must be closed by hand before the same file is
    // opened for reading.
    record_close();

    ASSERT_NE(record_open(path.c_str(), "rb"), nullptr);
    for (int32_t code : codes) {
        SCOPED_TRACE("code " + std::to_string(code));
        // Filled with 0xAA so that zeros in the last four bytes can only come from gzread, not
        // from a buffer that was zero beforehand.
        std::vector<uint8_t> area(ARG_AREA_BYTES, 0xAA);
        int32_t read_code = -7;
        ASSERT_EQ(gzread(&read_code, area.data()), 1);
        EXPECT_EQ(read_code, code);
        std::vector<uint8_t> expected = area_for(code);
        EXPECT_TRUE(
            std::equal(expected.begin(), expected.begin() + RECORD_ARG_BYTES, area.begin()));
        for (int i = RECORD_ARG_BYTES; i < ARG_AREA_BYTES; i++)
            EXPECT_EQ(area[i], 0) << i;
    }
    int32_t code;
    std::vector<uint8_t> area(ARG_AREA_BYTES);
    EXPECT_EQ(gzread(&code, area.data()), 0);
    EXPECT_EQ(record_file, nullptr) << "the end of the file closes it";
}

// Files of whole and partial records: only whole records are read, then the end.
struct cut_case {
    int bytes;
    // The size divided by RECORD_BYTES, rounded down: 2560 bytes give 2 records, with 512 bytes
    // left over.
    int whole_records;
};

class RecordFileSizes : public ::testing::TestWithParam<cut_case> {
  protected:
    void TearDown() override { record_close(); }
};

TEST_P(RecordFileSizes, ReadsOnlyWholeRecordsThenCloses) {
    const cut_case c = GetParam();
    const std::string path = temp_path("sized.bin");
    std::vector<uint8_t> bytes((size_t)c.bytes);
    // Record r holds the code r + 1, then argument bytes that are not all zero.
    for (int i = 0; i < c.bytes; i++) {
        int at = i % RECORD_BYTES;
        // Only the lowest code byte is set, so byte 2048 holds 3 and the third record reads as
        // code 3. The counting loop below relies on codes that rise from 1.
        bytes[i] = at == 0 ? (uint8_t)(1 + i / RECORD_BYTES) : at < 4 ? 0 : (uint8_t)(i % 3 == 0);
    }
    write_bytes(path, bytes);
    ASSERT_NE(record_open(path.c_str(), "rb"), nullptr);
    int32_t code = -1;
    std::vector<uint8_t> area(ARG_AREA_BYTES);
    int read = 0;
    while (gzread(&code, area.data())) {
        read++;
        EXPECT_EQ(code, read) << "records come in file order";
        // Also ends the loop if gzread kept reporting records past the end.
        ASSERT_LE(read, c.whole_records);
    }
    EXPECT_EQ(read, c.whole_records);
    EXPECT_EQ(record_file, nullptr);
    EXPECT_EQ(gzread(&code, area.data()), 0) << "reading after the end finds no file";
}

INSTANTIATE_TEST_SUITE_P(Sizes, RecordFileSizes,
                         ::testing::Values(cut_case{0, 0}, cut_case{3, 0}, cut_case{1023, 0},
                                           cut_case{1024, 1}, cut_case{2560, 2},
                                           cut_case{3072, 3}));

TEST_F(RecordFile, AFailedWriteEndsTheRecordingSilently) {
    // On Linux this device opens normally but refuses written data for lack of space. A 0 from the
    // first call therefore shows that the record was pushed out to the device within that call,
    // not left in a buffer.
    ASSERT_NE(record_open("/dev/full", "wb"), nullptr);
    const int32_t code = 2;
    std::vector<uint8_t> area = area_for(code);
    stderr_capture capture;
    capture_begin(&capture);
    int first = gzwrite(&code, area.data());
    int second = gzwrite(&code, area.data());
    std::string printed = capture_end(&capture);
    EXPECT_EQ(first, 0) << "the very first record meets the full disk";
    EXPECT_EQ(record_file, nullptr);
    EXPECT_EQ(second, 0);
    EXPECT_EQ(printed, "") << "no trace line for a record that was not written";
}

TEST_F(RecordFile, AWriteErrorShowsAtTheRecordThatMetIt) {
    // A file size limit of two records: the third record cannot be written.
    const std::string path = temp_path("limited.bin");
    rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit limited = saved;
    limited.rlim_cur = 2 * RECORD_BYTES;
    // Going over the limit raises SIGXFSZ, which ends the process by default. It is ignored before
    // the limit is lowered, so that the write fails with an error instead.
    void (*saved_handler)(int) = signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    std::vector<int> results;
    // A plain condition instead of an assertion: returning early here would leave the lowered
    // limit and the ignored signal in place for the tests that follow.
    if (record_open(path.c_str(), "wb") != nullptr) {
        const int32_t code = 7;
        std::vector<uint8_t> area = area_for(code);
        for (int i = 0; i < 4; i++)
            results.push_back(gzwrite(&code, area.data()));
    }
    // Taken before record_close, after which the pointer would say nothing about what the failed
    // write did.
    bool still_open = record_file != nullptr;
    record_close();
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, saved_handler);
    // The third write meets the limit of 2048 bytes and closes the file; the fourth returns 0
    // because no file is open.
    EXPECT_EQ(results, std::vector<int>({1, 1, 0, 0}));
    EXPECT_FALSE(still_open);
    EXPECT_EQ(read_file(path).size(), (size_t)2 * RECORD_BYTES) << "the records before it stay";
}

TEST_F(RecordFile, NoFileMeansNothingToWriteOrRead) {
    int32_t code = 3;
    std::vector<uint8_t> area(ARG_AREA_BYTES);
    EXPECT_EQ(gzwrite(&code, area.data()), 0);
    EXPECT_EQ(gzread(&code, area.data()), 0);
    // A null path, a null mode and a folder that does not exist each give a null result, and none
    // of them leaves record_file set.
    EXPECT_EQ(record_open(nullptr, "rb"), nullptr);
    EXPECT_EQ(record_open(temp_path("x").c_str(), nullptr), nullptr);
    EXPECT_EQ(record_open("/nonexistent-folder/rec.bin", "wb"), nullptr);
    EXPECT_EQ(record_file, nullptr);
    EXPECT_EQ(record_close(), 1);
    EXPECT_EQ(record_close(), 1) << "closing twice does nothing";
}

TEST_F(RecordFile, BothDirectionsTraceEveryRecord) {
    const std::string path = temp_path("trace.bin");
    const int32_t codes[] = {14, -3, 15};
    stderr_capture capture;
    capture_begin(&capture);
    record_open(path.c_str(), "wb");
    for (int32_t code : codes) {
        std::vector<uint8_t> area = area_for(code);
        gzwrite(&code, area.data());
    }
    const int32_t quit = 0;
    std::vector<uint8_t> area(ARG_AREA_BYTES);
    // The quit adds no trace line and closes the file, so the recording can be reopened for
    // reading without record_close.
    gzwrite(&quit, area.data());
    std::string written = capture_end(&capture);
    EXPECT_EQ(written, "gzwrite cmd=14: \ngzwrite cmd=-3: \ngzwrite cmd=15: \n");

    capture_begin(&capture);
    record_open(path.c_str(), "rb");
    int32_t code;
    // The body is empty because gzread itself prints the trace; the last call, which finds the
    // end, prints nothing.
    while (gzread(&code, area.data())) {
    }
    std::string read = capture_end(&capture);
    EXPECT_EQ(read, "gzread cmd=14: \ngzread cmd=-3: \ngzread cmd=15: \n");
}

} // namespace
