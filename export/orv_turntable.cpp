// The turntable: the recording sent to a live viewer (so the camera can still be turned
// after it), one window picture per step of a whole turn of the azimuth, and the pictures
// encoded as one looping animated PNG through libavcodec's APNG encoder and libavformat's
// APNG muxer.
#include "export/orv_turntable.h"

#include <png.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
}

#include "export/scene_replay.h"
#include "generic/viewer/view_state.h"
#include "picture/orv_picture.h"

namespace {

// Shared by the whole file: orv_turntable clears it first, and encode fills in its general message
// only while it is still empty, so the more precise reason wins.
std::string last_error;

// One picture decoded to 8-bit RGB rows from the top (libpng's simplified reader).
bool read_rgb(const std::string &path, int *width, int *height, std::vector<uint8_t> *rgb) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
    // The format is set before the size is asked for, because PNG_IMAGE_SIZE depends on it: an 800
    // x 600 picture needs 800 * 600 * 3 = 1440000 bytes, with no padding between rows.
    image.format = PNG_FORMAT_RGB;
    rgb->resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgb->data(), 0, nullptr)) {
        png_image_free(&image);
        return false;
    }
    *width = (int)image.width;
    *height = (int)image.height;
    return true;
}

// The frames sent to the encoder and its packets written, until it has none left.
bool drain(AVCodecContext *codec, AVFormatContext *format, AVStream *stream, AVPacket *packet) {
    for (;;) {
        int r = avcodec_receive_packet(codec, packet);
        // EAGAIN means the encoder wants another frame, EOF that the flush is complete; both end
        // the loop as success.
        if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return true;
        if (r < 0) return false;
        // The encoder counts in 1/fps, but writing the header may have changed the stream's time
        // base. At 25 frames a second, tick 3 becomes 120 in a stream of 1/1000.
        av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
        packet->stream_index = stream->index;
        // The muxer takes over the packet's data and leaves it blank, so one packet serves every
        // round.
        if (av_interleaved_write_frame(format, packet) < 0) return false;
    }
}

// Encodes the pictures (all one size) into an animated PNG at target; false with
// last_error set.
bool encode(const std::vector<std::string> &pictures, const std::string &target, int fps) {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
    // The first picture sets the size for the whole animation, so the list must not be empty;
    // orv_turntable ensures that by refusing frames < 1.
    if (!read_rgb(pictures[0], &width, &height, &rgb)) {
        last_error = pictures[0] + ": cannot read the frame";
        return false;
    }
    const AVCodec *encoder = avcodec_find_encoder(AV_CODEC_ID_APNG);
    AVFormatContext *format = nullptr;
    if (!encoder || avformat_alloc_output_context2(&format, nullptr, "apng", target.c_str()) < 0) {
        last_error = "the FFmpeg libraries have no APNG encoder or muxer";
        return false;
    }
    AVStream *stream = avformat_new_stream(format, nullptr);
    AVCodecContext *codec = avcodec_alloc_context3(encoder);
    AVPacket *packet = av_packet_alloc();
    AVFrame *frame = av_frame_alloc();
    bool ok = stream && codec && packet && frame;
    if (ok) {
        codec->width = width;
        codec->height = height;
        codec->pix_fmt = AV_PIX_FMT_RGB24;
        codec->time_base = AVRational{1, fps};
        codec->framerate = AVRational{fps, 1};
        // The flag has to be set before the encoder is opened, and the parameters are copied
        // after, so that the stream gets any header data the encoder made.
        if (format->oformat->flags & AVFMT_GLOBALHEADER)
            codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        ok = avcodec_open2(codec, encoder, nullptr) >= 0 &&
             avcodec_parameters_from_context(stream->codecpar, codec) >= 0;
        stream->time_base = codec->time_base;
    }
    if (ok) ok = avio_open(&format->pb, target.c_str(), AVIO_FLAG_WRITE) >= 0;
    if (ok) {
        AVDictionary *options = nullptr;
        // NOTE: the muxer plays an animation once unless told otherwise; 0 loops for ever.
        av_dict_set(&options, "plays", "0", 0);
        ok = avformat_write_header(format, &options) >= 0;
        av_dict_free(&options);
    }
    if (ok) {
        frame->format = AV_PIX_FMT_RGB24;
        frame->width = width;
        frame->height = height;
        ok = av_frame_get_buffer(frame, 0) >= 0;
    }
    for (size_t k = 0; ok && k < pictures.size(); k++) {
        int w = 0, h = 0;
        // Picture 0 is still in rgb from the size check above, so decoding starts with picture 1.
        if (k > 0 && (!read_rgb(pictures[k], &w, &h, &rgb) || w != width || h != height)) {
            last_error = pictures[k] + ": cannot read the frame, or its size differs";
            ok = false;
            break;
        }
        // The encoder may still hold a reference to the buffer of the previous frame; this gives
        // the frame a fresh one in that case, so the copy below cannot alter a picture already
        // sent.
        ok = av_frame_make_writable(frame) >= 0;
        // Copied row by row because the frame's linesize may be padded beyond width * 3, while the
        // rows in rgb are packed.
        for (int y = 0; ok && y < height; y++)
            std::memcpy(frame->data[0] + (size_t)y * frame->linesize[0],
                        rgb.data() + (size_t)y * width * 3, (size_t)width * 3);
        // Time in units of 1/fps: at 24 frames a second, picture 12 is shown half a second in.
        frame->pts = (int64_t)k;
        ok = ok && avcodec_send_frame(codec, frame) >= 0 && drain(codec, format, stream, packet);
    }
    // A null frame tells the encoder that no more will come; the packets it held back must be
    // written before the trailer.
    if (ok) ok = avcodec_send_frame(codec, nullptr) >= 0 && drain(codec, format, stream, packet);
    if (ok) ok = av_write_trailer(format) >= 0;
    // Reached on success and failure alike. The output is closed here because freeing the format
    // context does not do it.
    if (format->pb) avio_closep(&format->pb);
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&codec);
    avformat_free_context(format);
    if (!ok && last_error.empty()) last_error = target + ": the animation could not be encoded";
    return ok;
}

// Sends the recording's commands to the live viewer as it would have read them, up to
// its end or command 0; a view query is left out (its answer would be taken for the
// picture's).
bool send_recording(orv_link *link, const char *recording) {
    FILE *file = std::fopen(recording, "rb");
    if (!file) return false;
    uint8_t record[RECORD_BYTES];
    bool ok = true;
    // An incomplete record at the end stops the loop without counting as an error.
    while (ok && std::fread(record, 1, sizeof record, file) == sizeof record) {
        int32_t code = get_i32(record);
        if (code == CMD_QUIT) break;
        if (code == CMD_QUERY_VIEW) continue;
        ok = orv_send(link, code, record + 4, RECORD_ARG_BYTES) == 1;
    }
    std::fclose(file);
    return ok;
}

} // namespace

int orv_turntable(const char *viewer, const char *recording, const char *path, int width,
                  int height, int frames, int fps) {
    last_error.clear();
    if (frames < 1 || fps < 1) {
        last_error = "a turntable needs at least one frame at one frame a second or more";
        return 0;
    }
    // The camera the recording leaves, from the viewer's own logic.
    replay_begin(width, height);
    // Played in this process first, so a recording that cannot be read fails before any folder is
    // made or viewer started.
    if (!replay_recording(recording, &last_error)) return 0;
    double azimuth = view_state.azimuth;

    std::string target = path;
    size_t slash = target.rfind('/');
    // The working folder sits beside the target so that the final rename stays on one file system.
    // "out/a.png" gives "out", "a.png" gives ".".
    std::string folder = slash == std::string::npos ? "." : target.substr(0, slash);
    std::string frames_folder = folder + "/.orv-turntable-XXXXXX";
    // mkdtemp replaces the X's in the string itself, so frames_folder then holds the real name.
    if (!mkdtemp(&frames_folder[0])) {
        last_error = target + ": cannot write the turntable: " + std::strerror(errno);
        return 0;
    }
    orv_picture_session *session = orv_picture_start(viewer, nullptr, width, height, nullptr);
    bool ok = session != nullptr;
    if (!ok) last_error = orv_picture_error();
    if (ok && !send_recording(orv_picture_link(session), recording)) {
        last_error = std::string(recording) + ": the viewer did not take the recording";
        ok = false;
    }
    std::vector<std::string> pictures;
    for (int k = 0; ok && k < frames; k++) {
        pictures.push_back(frames_folder + "/" + std::to_string(k) + ".png");
        // Each angle is computed from the starting azimuth, so rounding does not build up. With 36
        // frames, k = 9 adds a quarter turn and k = 35 adds 350 degrees; the full turn is left out
        // because it would repeat frame 0 when looping.
        orv_azimuth(orv_picture_link(session), (float)(azimuth + 2 * M_PI * k / frames));
        if (!orv_picture_take(session, pictures.back().c_str())) {
            last_error = orv_picture_error();
            ok = false;
        }
    }
    if (session) orv_picture_end(session);
    std::string temporary = frames_folder + "/animation.png";
    if (ok) ok = encode(pictures, temporary, fps);
    // The target is touched only here, once the animation is complete.
    if (ok && std::rename(temporary.c_str(), path) != 0) {
        last_error = target + ": cannot write the turntable: " + std::strerror(errno);
        ok = false;
    }
    std::error_code ignored;
    // Removes the pictures, and the animation too if it was not renamed. The error_code form does
    // not throw, so a failed cleanup leaves the result as it is.
    std::filesystem::remove_all(frames_folder, ignored);
    return ok ? 1 : 0;
}

const char *orv_turntable_error() {
    // The pointer refers to the shared string, so copy the text if it must outlast the next call.
    return last_error.c_str();
}

int orv_turntable_tool(const char *tool, const char *viewer, const char *recording,
                       const char *output, int width, int height, int frames, int fps) {
    char why[1024];
    if (!orv_picture_check_output(output, why, sizeof why)) {
        std::fprintf(stderr, "%s\n", why);
        return 1;
    }
    if (!orv_turntable(viewer, recording, output, width, height, frames, fps)) {
        std::fprintf(stderr, "%s: %s\n", tool, last_error.c_str());
        return 1;
    }
    std::printf("%s\n", output);
    std::fflush(stdout);
    return 0;
}
