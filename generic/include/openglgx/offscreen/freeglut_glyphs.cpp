// freeglut's bitmap font tables, reached through the lookup freeglut exports for its own
// font calls, and drawn as glutBitmapCharacter draws them.
#include "openglgx/offscreen/freeglut_glyphs.h"

#include <GL/freeglut.h>

namespace {

// NOTE: the layout of freeglut's font record (its internal SFG_Font, unchanged across
// the 3.x releases): the glyphs are indexed by code, each its advance byte followed by
// its rows, bottom row first, one byte per eight pixels.
struct freeglut_font {
    char *name;                 // the X font the tables were made from
    int quantity;               // glyphs in the table
    int height;                 // rows of every glyph
    const GLubyte **characters; // per code: advance, then the rows
    float x_origin, y_origin;   // the glyph's origin within its bitmap
};

} // namespace

// freeglut's lookup from a font handle (GLUT_BITMAP_...) to its tables; none for a
// handle it does not know.
extern "C" freeglut_font *fghFontByID(void *font);

namespace {

// The label font's tables, looked up once.
const freeglut_font *label_font() {
    static const freeglut_font *font = fghFontByID(GLUT_BITMAP_HELVETICA_12);
    return font;
}

// The glyph of code, or none.
const GLubyte *glyph_of(unsigned char code) {
    const freeglut_font *font = label_font();
    if (!font || code < 1 || code >= font->quantity) return nullptr;
    return font->characters[code];
}

} // namespace

void freeglut_glyph(unsigned char code) {
    const GLubyte *face = glyph_of(code);
    if (!face) return;
    const freeglut_font *font = label_font();
    glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
    glPixelStorei(GL_UNPACK_SWAP_BYTES, GL_FALSE);
    glPixelStorei(GL_UNPACK_LSB_FIRST, GL_FALSE);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
    glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glBitmap(face[0], font->height, font->x_origin, font->y_origin, (float)face[0], 0.0f, face + 1);
    glPopClientAttrib();
}

int freeglut_glyph_advance(unsigned char code) {
    const GLubyte *face = glyph_of(code);
    return face ? face[0] : 0;
}
