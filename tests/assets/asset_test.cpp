// Checks the shipped pictures, sound effects and music track: the formats the game's
// loaders and the 22050 Hz mono mixer expect, the sprite sheet's layout, and sane levels.
#include <SDL.h>
#include <SDL_image.h>
#include <SDL_mixer.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "pixels.h"
#include "render.h"
#include "sound.h"

namespace {

const std::string ASSET_DIR = VELTO_ASSET_DIR;
constexpr int RATE = 22050;
constexpr int PEAK_LIMIT = 29204;   // -1 dBFS
constexpr int EDGE_LIMIT = 64;      // first and last samples: faded, no click

std::vector<uint8_t> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

uint32_t be32(const std::vector<uint8_t>& b, size_t at) {
  return uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 | b[at + 3];
}

uint32_t le32(const std::vector<uint8_t>& b, size_t at) {
  return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

uint16_t le16(const std::vector<uint8_t>& b, size_t at) { return uint16_t(b[at] | b[at + 1] << 8); }

// ---- Pictures ----

struct Picture {
  const char* name;
  int w, h;
};

constexpr Picture PICTURES[] = {
    {"game.png", 256, 256}, {"background.png", 195, 515}, {"help.png", 195, 515}, {"icon.png", 32, 32}};

SDL_Surface* load_picture(const char* name) { return IMG_Load((ASSET_DIR + "/img/" + name).c_str()); }

struct Rect {
  int x, y, w, h;
};

int count_alpha(SDL_Surface* s, Rect r, bool opaque) {
  int n = 0;
  for (int y = r.y; y < r.y + r.h; ++y)
    for (int x = r.x; x < r.x + r.w; ++x) {
      const uint8_t a = rgba_at(s, x, y).a;
      n += opaque ? a == 255 : a > 0;
    }
  return n;
}

// Every picture is 8-bit RGBA on disk and loads as a 32-bit surface with an alpha channel,
// the way the game converts it with SDL_DisplayFormatAlpha.
TEST(AssetImage, FilesAreRgbaPngsOfTheRightSize) {
  ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
  ASSERT_NE(SDL_SetVideoMode(195, 515, 0, 0), nullptr) << SDL_GetError();
  for (const Picture& p : PICTURES) {
    SCOPED_TRACE(p.name);
    const auto bytes = read_file(ASSET_DIR + "/img/" + p.name);
    ASSERT_GE(bytes.size(), 33u);
    const uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    EXPECT_TRUE(std::equal(signature, signature + 8, bytes.begin()));
    EXPECT_EQ(std::string(bytes.begin() + 12, bytes.begin() + 16), "IHDR");
    EXPECT_EQ(be32(bytes, 16), uint32_t(p.w));
    EXPECT_EQ(be32(bytes, 20), uint32_t(p.h));
    EXPECT_EQ(bytes[24], 8) << "bit depth";
    EXPECT_EQ(bytes[25], 6) << "colour type RGBA";

    SDL_Surface* s = load_picture(p.name);
    ASSERT_NE(s, nullptr) << IMG_GetError();
    EXPECT_EQ(s->w, p.w);
    EXPECT_EQ(s->h, p.h);
    EXPECT_EQ(s->format->BitsPerPixel, 32);
    EXPECT_NE(s->format->Amask, 0u);
    SDL_Surface* converted = SDL_DisplayFormatAlpha(s);
    EXPECT_NE(converted, nullptr) << SDL_GetError();
    SDL_FreeSurface(converted);
    SDL_FreeSurface(s);
  }
  SDL_Quit();
}

Rect rect_of(int sprite) {
  const SDL_Rect& r = sprite_rects[sprite];
  return {r.x, r.y, r.w, r.h};
}

// The renderer cuts sprites from its rectangles (front/render.h): each must hold its
// picture, no two may overlap, and the sheet must be clear everywhere else, or a
// shifted drawing would go unnoticed.
TEST(AssetImage, SpriteSheetFillsExactlyItsRectangles) {
  SDL_Surface* s = load_picture("game.png");
  ASSERT_NE(s, nullptr) << IMG_GetError();
  std::vector<int> owner(s->w * s->h, -1);
  for (int sprite = 0; sprite < SPRITE_COUNT; ++sprite) {
    const Rect r = rect_of(sprite);
    SCOPED_TRACE(testing::Message() << "sprite " << sprite << " at " << r.x << "," << r.y);
    ASSERT_TRUE(r.x >= 0 && r.y >= 0 && r.x + r.w <= s->w && r.y + r.h <= s->h) << "outside the sheet";
    EXPECT_GT(count_alpha(s, r, false), r.w * r.h / 20) << "sprite nearly empty";
    int overlap = 0;
    for (int y = r.y; y < r.y + r.h; ++y)
      for (int x = r.x; x < r.x + r.w; ++x) {
        overlap += owner[y * s->w + x] != -1;
        owner[y * s->w + x] = sprite;
      }
    EXPECT_EQ(overlap, 0) << "pixels shared with another sprite";
  }
  int stray = 0, first = -1;
  for (int y = 0; y < s->h; ++y)
    for (int x = 0; x < s->w; ++x)
      if (owner[y * s->w + x] == -1 && rgba_at(s, x, y).a != 0 && stray++ == 0) first = y * s->w + x;
  EXPECT_EQ(stray, 0) << "pixels outside every sprite, first at " << first % s->w << "," << first / s->w;

  // Blocks and the empty tile are opaque all over, so the game can copy them instead
  // of blending; the cursor lets the blocks show through (it is drawn twice on pulse
  // frames) and never fully covers them.
  for (int c = 0; c < 6; ++c) EXPECT_EQ(count_alpha(s, rect_of(SPR_BLOCK + c), true), 32 * 32) << "block " << c + 1;
  EXPECT_EQ(count_alpha(s, rect_of(SPR_EMPTY), true), 32 * 32);
  const Rect cursor = rect_of(SPR_CURSOR);
  EXPECT_EQ(count_alpha(s, cursor, true), 0);
  EXPECT_EQ(count_alpha(s, {cursor.x + 10, cursor.y + 10, 44, 12}, false), 0) << "cursor centre must be clear";
  SDL_FreeSurface(s);
}

// The six block colours must stay apart for a player who sees no colour at all.
TEST(AssetImage, BlocksDifferInGrayscale) {
  SDL_Surface* s = load_picture("game.png");
  ASSERT_NE(s, nullptr) << IMG_GetError();
  double luma[6] = {};
  for (int c = 0; c < 6; ++c) {
    const Rect r = rect_of(SPR_BLOCK + c);
    for (int y = r.y; y < r.y + r.h; ++y)
      for (int x = r.x; x < r.x + r.w; ++x) {
        const Rgba p = rgba_at(s, x, y);
        luma[c] += (0.299 * p.r + 0.587 * p.g + 0.114 * p.b) * p.a / 255.0;
      }
    luma[c] /= 32 * 32;
  }
  for (int a = 0; a < 6; ++a)
    for (int b = a + 1; b < 6; ++b)
      EXPECT_GT(std::abs(luma[a] - luma[b]), 12.0) << "colours " << a + 1 << " and " << b + 1;
  SDL_FreeSurface(s);
}

// The background fills the window with no see-through pixel, so the game copies it in
// place of the fill and the blend; the help picture leaves the prompt strip beneath it
// (0,192)-(192,224) in view.
TEST(AssetImage, BackgroundIsSolidAndHelpShowsThePrompt) {
  SDL_Surface* bg = load_picture("background.png");
  SDL_Surface* help = load_picture("help.png");
  ASSERT_NE(bg, nullptr) << IMG_GetError();
  ASSERT_NE(help, nullptr) << IMG_GetError();
  EXPECT_EQ(count_alpha(bg, {0, 0, 195, 515}, true), 195 * 515);
  EXPECT_EQ(count_alpha(help, {0, 192, 192, 32}, false), 0);
  EXPECT_GT(count_alpha(help, {0, 0, 195, 515}, false), 195 * 515 / 2) << "help panels missing";
  SDL_FreeSurface(bg);
  SDL_FreeSurface(help);
}

// A block's cut corners, {x, y} within its 32 x 32 sprite: the corner pixel and the
// two beside it along each edge, clear of the block's rounded outline.
constexpr int BLOCK_CORNERS[12][2] = {{0, 0},  {1, 0},  {0, 1},  {30, 0},  {31, 0},  {31, 1},
                                      {0, 30}, {0, 31}, {1, 31}, {31, 30}, {30, 31}, {31, 31}};

// The cut corners of an opaque block show the well behind it: the art tool paints each
// with the background under that pixel of a cell, averaged over the board's 96 cells
// (to within a level of the mean of background.png, which is rounded to whole levels).
// Then, wherever a block lands, its corners are within a few levels of the well there.
TEST(AssetImage, BlockCornersShowTheWellBeneathTheCells) {
  SDL_Surface* sheet = load_picture("game.png");
  SDL_Surface* bg = load_picture("background.png");
  ASSERT_NE(sheet, nullptr) << IMG_GetError();
  ASSERT_NE(bg, nullptr) << IMG_GetError();
  for (const auto& corner : BLOCK_CORNERS) {
    const int x = corner[0], y = corner[1];
    double mean[3] = {};
    for (int row = 0; row < 16; ++row)
      for (int col = 0; col < 6; ++col) {
        const Rgba w = rgba_at(bg, 32 * col + x, 32 * row + y);
        mean[0] += w.r / 96.0, mean[1] += w.g / 96.0, mean[2] += w.b / 96.0;
      }
    for (int block = 0; block < 6; ++block) {
      SCOPED_TRACE(testing::Message() << "block " << block + 1 << " corner " << x << "," << y);
      const Rect r = rect_of(SPR_BLOCK + block);
      const Rgba p = rgba_at(sheet, r.x + x, r.y + y);
      EXPECT_EQ(p.a, 255);
      EXPECT_LE(std::abs(p.r - mean[0]), 1.0);
      EXPECT_LE(std::abs(p.g - mean[1]), 1.0);
      EXPECT_LE(std::abs(p.b - mean[2]), 1.0);
      int farthest = 0;
      for (int row = 0; row < 16; ++row)
        for (int col = 0; col < 6; ++col) {
          const Rgba w = rgba_at(bg, 32 * col + x, 32 * row + y);
          for (const int d : {p.r - w.r, p.g - w.g, p.b - w.b}) farthest = std::max(farthest, std::abs(d));
        }
      EXPECT_LE(farthest, 8) << "levels from the well behind some cell";
    }
  }
  SDL_FreeSurface(sheet);
  SDL_FreeSurface(bg);
}

// The window icon is four of the blocks in a 2 x 2 square (red and yellow above, blue and
// green below), each at half size: the icon's pixel (x, y) within a quarter is the block's
// (2x + 1, 2y + 1), and clear where that is one of the block's cut corners.
TEST(AssetImage, IconIsFourBlocksAtHalfSize) {
  SDL_Surface* icon = load_picture("icon.png");
  SDL_Surface* sheet = load_picture("game.png");
  ASSERT_NE(icon, nullptr) << IMG_GetError();
  ASSERT_NE(sheet, nullptr) << IMG_GetError();
  ASSERT_EQ(icon->w, 32);
  ASSERT_EQ(icon->h, 32);
  constexpr int QUARTER_BLOCKS[4] = {1, 4, 3, 2};  // top left, top right, bottom left, bottom right
  for (int quarter = 0; quarter < 4; ++quarter) {
    const int block = QUARTER_BLOCKS[quarter];
    int wrong = 0, first_x = -1, first_y = -1;
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x) {
        const int sx = 2 * x + 1, sy = 2 * y + 1;
        bool cut = false;
        for (const auto& corner : BLOCK_CORNERS) cut |= corner[0] == sx && corner[1] == sy;
        const Rgba p = rgba_at(icon, 16 * (quarter % 2) + x, 16 * (quarter / 2) + y);
        const Rgba want = rgba_at(sheet, rect_of(SPR_BLOCK + block - 1).x + sx, rect_of(SPR_BLOCK + block - 1).y + sy);
        const bool right = cut ? p.a == 0 : p.a == 255 && p.r == want.r && p.g == want.g && p.b == want.b;
        if (!right && wrong++ == 0) first_x = x, first_y = y;
      }
    EXPECT_EQ(wrong, 0) << "of 256 pixels in the quarter with block " << block << ", first at " << first_x
                        << "," << first_y;
  }
  SDL_FreeSurface(icon);
  SDL_FreeSurface(sheet);
}

// ---- Sound effects ----

// How long each effect may last, by file; the files are the game's own table's
// (front/sound.h). score plays 25 times a second, so it must end inside one 40 ms
// tick; the earthquake rumbles for the quake's 1.6 s; the pause jingle lasts a few seconds.
struct Length {
  const char* file;
  double min_s, max_s;
};

constexpr Length LENGTHS[] = {
    {"start.wav", 0.3, 1.5},    {"explode.wav", 0.15, 0.8}, {"new_block.wav", 0.02, 0.25}, {"fall.wav", 0.05, 0.5},
    {"score.wav", 0.005, 0.040}, {"bonus.wav", 0.3, 1.2},   {"bonus2.wav", 0.4, 1.6},      {"hurry.wav", 0.2, 1.2},
    {"pause.wav", 2.0, 5.0},    {"game_over.wav", 1.0, 3.0}, {"earthquake.wav", 1.45, 1.75}};

const Length* length_of(const std::string& file) {
  for (const Length& length : LENGTHS)
    if (file == length.file) return &length;
  return nullptr;
}

struct Pcm {
  bool ok = false;
  uint16_t format = 0, channels = 0, bits = 0, block_align = 0;
  uint32_t rate = 0, byte_rate = 0;
  std::vector<int16_t> samples;
};

Pcm read_wav(const std::string& path) {
  Pcm w;
  const auto b = read_file(path);
  if (b.size() < 12 || std::string(b.begin(), b.begin() + 4) != "RIFF" ||
      std::string(b.begin() + 8, b.begin() + 12) != "WAVE")
    return w;
  bool have_fmt = false, have_data = false;
  for (size_t at = 12; at + 8 <= b.size();) {
    const std::string id(b.begin() + at, b.begin() + at + 4);
    const uint32_t len = le32(b, at + 4);
    const size_t body = at + 8;
    if (body + len > b.size()) return w;
    if (id == "fmt " && len >= 16) {
      w.format = le16(b, body);
      w.channels = le16(b, body + 2);
      w.rate = le32(b, body + 4);
      w.byte_rate = le32(b, body + 8);
      w.block_align = le16(b, body + 12);
      w.bits = le16(b, body + 14);
      have_fmt = true;
    } else if (id == "data") {
      w.samples.resize(len / 2);
      for (size_t i = 0; i < w.samples.size(); ++i) w.samples[i] = int16_t(le16(b, body + 2 * i));
      have_data = true;
    }
    at = body + len + (len & 1);
  }
  w.ok = have_fmt && have_data;
  return w;
}

// assets/wav/ holds the files of the game's table and no other, and each has its bounds here.
TEST(AssetSound, TheShippedEffectsAreTheGamesTable) {
  std::set<std::string> table, shipped, bounded;
  for (const Effect& e : effects) table.insert(e.file);
  for (const auto& entry : std::filesystem::directory_iterator(ASSET_DIR + "/wav"))
    shipped.insert(entry.path().filename().string());
  for (const Length& length : LENGTHS) bounded.insert(length.file);
  EXPECT_EQ(shipped, table) << "assets/wav/ against front/sound.h";
  EXPECT_EQ(bounded, table) << "the length bounds here against front/sound.h";
}

TEST(AssetSound, EffectsArePcm16Mono22050WithSafeLevels) {
  for (const Effect& e : effects) {
    SCOPED_TRACE(e.file);
    const Length* length = length_of(e.file);
    if (length == nullptr) {
      ADD_FAILURE() << "no length bounds";
      continue;
    }
    const Pcm w = read_wav(ASSET_DIR + "/wav/" + e.file);
    ASSERT_TRUE(w.ok) << "not a RIFF/WAVE file with fmt and data chunks";
    EXPECT_EQ(w.format, 1) << "PCM";
    EXPECT_EQ(w.channels, 1);
    EXPECT_EQ(w.rate, uint32_t(RATE));
    EXPECT_EQ(w.bits, 16);
    EXPECT_EQ(w.block_align, 2);
    EXPECT_EQ(w.byte_rate, uint32_t(2 * RATE));
    ASSERT_FALSE(w.samples.empty());
    const double seconds = double(w.samples.size()) / RATE;
    EXPECT_GE(seconds, length->min_s);
    EXPECT_LE(seconds, length->max_s);
    int peak = 0;
    for (int16_t v : w.samples) peak = std::max(peak, std::abs(int(v)));
    EXPECT_LE(peak, PEAK_LIMIT) << "peak above -1 dBFS";
    EXPECT_GE(peak, 1000) << "effect is (nearly) silent";
    EXPECT_LE(std::abs(int(w.samples.front())), EDGE_LIMIT) << "starts with a click";
    EXPECT_LE(std::abs(int(w.samples.back())), EDGE_LIMIT) << "ends with a click";
  }
}

// The mixer loads every effect for the game's device as it is, with no conversion.
TEST(AssetSound, MixerLoadsEveryEffectUnconverted) {
  ASSERT_EQ(SDL_Init(SDL_INIT_AUDIO), 0) << SDL_GetError();
  ASSERT_EQ(Mix_OpenAudio(RATE, AUDIO_S16LSB, 1, 1024), 0) << Mix_GetError();
  for (const Effect& e : effects) {
    SCOPED_TRACE(e.file);
    const std::string path = ASSET_DIR + "/wav/" + e.file;
    Mix_Chunk* chunk = Mix_LoadWAV_RW(SDL_RWFromFile(path.c_str(), "rb"), 1);
    ASSERT_NE(chunk, nullptr) << Mix_GetError();
    EXPECT_EQ(chunk->alen, 2 * read_wav(path).samples.size());
    Mix_FreeChunk(chunk);
  }
  Mix_CloseAudio();
  SDL_Quit();
}

// ---- Music ----

struct Mp3Scan {
  int frames = 0;
  int bad_headers = 0;
  size_t unread = 0;
  bool truncated = false;
};

// Walks the MPEG audio frames after an optional ID3v2 tag, expecting MPEG-2 Layer III,
// 22050 Hz, mono throughout; an ID3v1 tag may close the file.
Mp3Scan scan_mp3(const std::vector<uint8_t>& b) {
  constexpr int KBPS[16] = {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0};
  Mp3Scan scan;
  size_t at = 0;
  if (b.size() >= 10 && b[0] == 'I' && b[1] == 'D' && b[2] == '3')
    at = 10 + (size_t(b[6] & 0x7f) << 21 | size_t(b[7] & 0x7f) << 14 | size_t(b[8] & 0x7f) << 7 | (b[9] & 0x7f));
  while (at + 4 <= b.size()) {
    if (b.size() - at == 128 && b[at] == 'T' && b[at + 1] == 'A' && b[at + 2] == 'G') return scan;
    const bool sync = b[at] == 0xff && (b[at + 1] & 0xe0) == 0xe0;
    const int version = (b[at + 1] >> 3) & 3;   // 2: MPEG-2
    const int layer = (b[at + 1] >> 1) & 3;     // 1: Layer III
    const int bitrate = KBPS[b[at + 2] >> 4];
    const int rate_index = (b[at + 2] >> 2) & 3;  // 0: 22050 Hz in MPEG-2
    const int padding = (b[at + 2] >> 1) & 1;
    const int mode = b[at + 3] >> 6;  // 3: mono
    if (!sync || version != 2 || layer != 1 || bitrate == 0 || rate_index != 0 || mode != 3) {
      ++scan.bad_headers;
      break;
    }
    ++scan.frames;
    at += 72000 * bitrate / RATE + padding;
  }
  scan.unread = at < b.size() ? b.size() - at : 0;
  scan.truncated = at > b.size();
  return scan;
}

TEST(AssetMusic, TrackIsMpeg2Layer3MonoOfAtLeastAMinute) {
  const auto bytes = read_file(ASSET_DIR + "/mp3/track-01.mp3");
  ASSERT_FALSE(bytes.empty());
  const Mp3Scan scan = scan_mp3(bytes);
  EXPECT_EQ(scan.bad_headers, 0);
  EXPECT_EQ(scan.unread, 0u) << "bytes after the last whole frame";
  EXPECT_FALSE(scan.truncated);
  const double seconds = scan.frames * 576.0 / RATE;
  EXPECT_GE(seconds, 60.0);
  EXPECT_LE(seconds, 300.0);
}

TEST(AssetMusic, MixerLoadsTheTrackAsMp3) {
  ASSERT_EQ(SDL_Init(SDL_INIT_AUDIO), 0) << SDL_GetError();
  ASSERT_EQ(Mix_OpenAudio(RATE, AUDIO_S16LSB, 1, 1024), 0) << Mix_GetError();
  Mix_Music* music = Mix_LoadMUS((ASSET_DIR + "/mp3/track-01.mp3").c_str());
  ASSERT_NE(music, nullptr) << Mix_GetError();
  const Mix_MusicType type = Mix_GetMusicType(music);
  EXPECT_TRUE(type == MUS_MP3 || type == MUS_MP3_MAD) << "type " << type;
  Mix_FreeMusic(music);
  Mix_CloseAudio();
  SDL_Quit();
}

// Hand-made bad files show that the checks above can fail.
TEST(AssetMusic, ScannerRejectsOtherFormats) {
  // An MPEG-1 Layer III 44.1 kHz stereo header, as a default encoder setting would give.
  std::vector<uint8_t> mpeg1 = {0xff, 0xfb, 0x90, 0x00};
  mpeg1.resize(417, 0);
  EXPECT_EQ(scan_mp3(mpeg1).bad_headers, 1);
  // A valid 64 kbit/s MPEG-2 mono frame, cut short.
  std::vector<uint8_t> cut = {0xff, 0xf3, 0x80, 0xc0};
  cut.resize(100, 0);
  const Mp3Scan scan = scan_mp3(cut);
  EXPECT_EQ(scan.bad_headers, 0);
  EXPECT_TRUE(scan.truncated);
}

}  // namespace
