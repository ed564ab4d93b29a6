// The menu icons have to stay the window icon, scaled without blurring: every
// pixel of an icon is the window icon's pixel under its centre.
#include <gtest/gtest.h>

#include <string>

#include <SDL_image.h>

#include "pixels.h"

namespace {

SDL_Surface* load(const std::string& path) {
  SDL_Surface* s = IMG_Load(path.c_str());
  if (!s) ADD_FAILURE() << "cannot load " << path << ": " << IMG_GetError();
  return s;
}

TEST(Icons, EverySizeIsTheWindowIconScaledPixelForPixel) {
  SDL_Surface* art = load(VELTO_SOURCE_DIR "/assets/img/icon.png");
  ASSERT_NE(art, nullptr);
  ASSERT_EQ(art->w, art->h);
  for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
    SCOPED_TRACE("size " + std::to_string(size));
    const std::string path = VELTO_SOURCE_DIR "/packaging/icons/" + std::to_string(size) + "x" +
                             std::to_string(size) + "/velto.png";
    SDL_Surface* icon = load(path);
    ASSERT_NE(icon, nullptr);
    ASSERT_EQ(icon->w, size);
    ASSERT_EQ(icon->h, size);
    int wrong = 0;
    for (int y = 0; y < size; ++y) {
      for (int x = 0; x < size; ++x) {
        // The source pixel under the centre of (x, y), in integers.
        const int sx = (2 * x + 1) * art->w / (2 * size);
        const int sy = (2 * y + 1) * art->h / (2 * size);
        if (!(rgba_at(icon, x, y) == rgba_at(art, sx, sy))) ++wrong;
      }
    }
    EXPECT_EQ(wrong, 0) << path << " is not assets/img/icon.png scaled: run tools/make_icons.py";
    SDL_FreeSurface(icon);
  }
  SDL_FreeSurface(art);
}

}  // namespace
