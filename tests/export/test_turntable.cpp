// orvshot --turntable: the demo's recording (made by the viewer) turned into an animated
// PNG, decoded again with the FFmpeg libraries: as many frames as asked, at the size and
// rate asked, looping; the first frame is the very picture orvshot takes of the
// recording, and the frames between show the scene turned.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "tests/support/png_read.h"
#include "tests/support/test_files.h"

namespace {

// Runs the built programs through a shell and judges them by exit status, printed text and the
// files they leave. The first test makes a recording, draws a spin and a still from it, then
// decodes the spin and compares its frames with the still and with each other. The second expects
// status 2 and a message giving the allowed range. Captured output is appended, stderr included,
// so a string used again must be cleared between runs.
int run(const std::string &command, std::string *out) {
    FILE *pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe) return -1;
    char chunk[4096];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0)
        out->append(chunk, n);
    int raw = pclose(pipe);
    // pclose gives a wait status, not an exit code. The -1 lies outside 0 to 255, so a shell ended
    // by a signal cannot match an expected status.
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

// Every frame of an animation as RGB rows, with its rate; false when FFmpeg cannot read it.
bool decode(const std::string &path, std::vector<std::vector<uint8_t>> *frames, int *width,
            int *height, double *fps) {
    AVFormatContext *format = nullptr;
    if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) return false;
    bool ok = avformat_find_stream_info(format, nullptr) >= 0 && format->nb_streams == 1;
    const AVCodec *decoder =
        ok ? avcodec_find_decoder(format->streams[0]->codecpar->codec_id) : nullptr;
    AVCodecContext *codec = decoder ? avcodec_alloc_context3(decoder) : nullptr;
    // A fresh context knows nothing of the stream, so its parameters go in before opening. Any
    // earlier failure leaves codec null, and the chain stops there.
    ok = codec && avcodec_parameters_to_context(codec, format->streams[0]->codecpar) >= 0 &&
         avcodec_open2(codec, decoder, nullptr) >= 0;
    if (ok) {
        EXPECT_EQ(std::string(decoder->name), "apng");
        *fps = av_q2d(format->streams[0]->avg_frame_rate);
    }
    AVPacket *packet = av_packet_alloc();
    AVFrame *frame = av_frame_alloc();
    // One packet may yield no frame or several, so this receives until the decoder has none ready.
    auto take = [&]() {
        while (avcodec_receive_frame(codec, frame) == 0) {
            EXPECT_EQ(frame->format, AV_PIX_FMT_RGB24);
            *width = frame->width;
            *height = frame->height;
            // FFmpeg may pad its rows: at 320 pixels a row holds 960 bytes, but linesize can be
            // larger. Copying row by row gives a tightly packed picture.
            std::vector<uint8_t> rgb((size_t)frame->width * frame->height * 3);
            for (int y = 0; y < frame->height; y++)
                std::memcpy(&rgb[(size_t)y * frame->width * 3],
                            frame->data[0] + (size_t)y * frame->linesize[0],
                            (size_t)frame->width * 3);
            frames->push_back(rgb);
        }
    };
    while (ok && av_read_frame(format, packet) >= 0) {
        ok = avcodec_send_packet(codec, packet) >= 0;
        av_packet_unref(packet);
        take();
    }
    if (ok) {
        // A null packet tells the decoder that the input has ended, and it then hands over frames
        // it still holds. Without this the last ones could be missing from the count.
        avcodec_send_packet(codec, nullptr);
        take();
    }
    // These calls accept null pointers, so failed opens share this path.
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&codec);
    avformat_close_input(&format);
    return ok;
}

// Counts pixels, not bytes: 1 2 3 4 5 6 against 1 2 9 0 0 0 gives 2. It stops at the shorter
// buffer.
long differing(const std::vector<uint8_t> &a, const std::vector<uint8_t> &b) {
    long n = 0;
    for (size_t k = 0; k + 2 < a.size() && k + 2 < b.size(); k += 3)
        n += a[k] != b[k] || a[k + 1] != b[k + 1] || a[k + 2] != b[k + 2];
    return n;
}

TEST(turntable, demo_turns_a_whole_turn_from_the_recorded_view) {
    std::string folder = test_folder(), out;
    std::string recording = folder + "/demo.orv", spin = folder + "/spin.png",
                still = folder + "/still.png";
    ASSERT_EQ(run(std::string("env -u DISPLAY ") + ORVDEMO_BINARY + " --record " + recording +
                      " --output " + folder + "/demo.png --size 320x240",
                  &out),
              0)
        << out;
    out.clear();
    ASSERT_EQ(run(std::string("env -u DISPLAY ") + ORVSHOT_BINARY + " " + recording +
                      " --turntable 8 --fps 4 --output " + spin + " --size 320x240",
                  &out),
              0)
        << out;
    // The whole output is compared, so a stray warning would fail here too.
    EXPECT_EQ(out, spin + "\n");
    out.clear();
    ASSERT_EQ(run(std::string("env -u DISPLAY ") + ORVSHOT_BINARY + " " + recording + " --output " +
                      still + " --size 320x240",
                  &out),
              0)
        << out;

    std::vector<std::vector<uint8_t>> frames;
    int width = 0, height = 0;
    double fps = 0;
    ASSERT_TRUE(decode(spin, &frames, &width, &height, &fps));
    ASSERT_EQ(frames.size(), 8u);
    EXPECT_EQ(width, 320);
    EXPECT_EQ(height, 240);
    EXPECT_DOUBLE_EQ(fps, 4);

    int w = 0, h = 0;
    std::vector<unsigned char> picture;
    ASSERT_TRUE(png_read_rgb(still, &w, &h, &picture));
    EXPECT_EQ(differing(frames[0], picture), 0) << "the first frame is the recording's view";
    // A quarter and a half turn on, the pit and the cells stand elsewhere.
    EXPECT_GT(differing(frames[0], frames[2]), 2000);
    // 2000 is about 2.6% of the 76800 pixels in a frame.
    EXPECT_GT(differing(frames[0], frames[4]), 2000);
    EXPECT_GT(differing(frames[2], frames[4]), 2000);
}

TEST(turntable, bad_frame_counts_are_refused_on_the_command_line) {
    std::string folder = test_folder();
    // 0 and 3601 lie just outside the range; 1.5 and x are not whole numbers.
    for (const char *bad : {"0", "1.5", "x", "3601"}) {
        std::string out;
        // The test never creates none.orv, so the expected message has to come from checking the
        // option, not from reading a recording.
        EXPECT_EQ(run(std::string(ORVSHOT_BINARY) + " none.orv --output " + folder +
                          "/x.png --turntable " + bad,
                      &out),
                  2)
            << bad;
        EXPECT_NE(out.find("option '--turntable' wants a"), std::string::npos) << out;
        EXPECT_NE(out.find("from 1 to 3600"), std::string::npos) << out;
    }
}

} // namespace
