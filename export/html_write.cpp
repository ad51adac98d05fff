// The scene as one web page: the GLB in base64 inside the page, and the page's own
// WebGL viewer (page_viewer.js, compiled in) that reads and draws it. The page loads
// nothing from anywhere.
#include <string>

#include "export/export_scene.h"

extern const char export_page_viewer[];

namespace {

std::string base64(const std::string &bytes) {
    static const char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4 + bytes.size() / 57 + 1);
    size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3) {
        unsigned v = (unsigned char)bytes[i] << 16 | (unsigned char)bytes[i + 1] << 8 |
                     (unsigned char)bytes[i + 2];
        out += digits[v >> 18 & 63];
        out += digits[v >> 12 & 63];
        out += digits[v >> 6 & 63];
        out += digits[v & 63];
        // NOTE: lines of 76 characters keep the page readable in any editor.
        if ((i / 3 + 1) % 19 == 0) out += '\n';
    }
    if (i < bytes.size()) {
        unsigned v = (unsigned char)bytes[i] << 16;
        if (i + 1 < bytes.size()) v |= (unsigned char)bytes[i + 1] << 8;
        out += digits[v >> 18 & 63];
        out += digits[v >> 12 & 63];
        out += i + 1 < bytes.size() ? digits[v >> 6 & 63] : '=';
        out += '=';
    }
    return out;
}

// Text for an HTML element's content or an attribute.
std::string escaped(const std::string &text) {
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

const char page_style[] =
    "html,body{margin:0;height:100%;overflow:hidden;background:#000}"
    "canvas{position:absolute;left:0;top:0}"
    "#orv-labels{pointer-events:none}"
    "#orv-groups{position:absolute;left:6px;top:6px;padding:4px 8px;"
    "font:12px Helvetica,Arial,sans-serif;color:#ddd;background:rgba(40,40,40,0.8);"
    "accent-color:#777}"
    "#orv-groups label{display:block;cursor:pointer;user-select:none}";

} // namespace

void export_html(const export_scene &scene, const std::string &glb, std::string *page) {
    std::string &p = *page;
    p = "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n";
    // NOTE: the page may fetch nothing: no script, style, image or connection but its own.
    p += "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
         "script-src 'unsafe-inline'; style-src 'unsafe-inline'\">\n";
    p += "<title>" + escaped(scene.title) + "</title>\n<style>";
    p += page_style;
    p += "</style>\n</head>\n<body>\n";
    p += "<canvas id=\"orv-view\"></canvas>\n<canvas id=\"orv-labels\"></canvas>\n";
    p += "<div id=\"orv-groups\"></div>\n";
    p += "<script id=\"orv-scene\" type=\"application/octet-stream\">\n";
    p += base64(glb);
    p += "\n</script>\n<script>\n";
    p += export_page_viewer;
    p += "</script>\n</body>\n</html>\n";
}
