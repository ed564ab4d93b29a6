// The lists the game keeps in one place and others repeat in their own words:
// the sound effects (front/sound.h) in the sound maker and the assets' notes,
// the banners' rectangles (front/render.h) in the page's drawing layer,
// and the keys (what translate_event answers) in the README, the manual page,
// the metainfo, the page's how-to-play text, the help picture's table and the
// page's controls. Each copy is read as text and held to the game's own list.
#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "input.h"
#include "render.h"
#include "sound.h"

namespace {

const std::string SOURCE = VELTO_SOURCE_DIR "/";

std::string read_text(const std::string& path) {
    std::ifstream in(SOURCE + path, std::ios::binary);
    EXPECT_TRUE(in.good()) << "cannot read " << path;
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// ---- Sprites ----

// The page tells the pause and game-over screens by where their banners sit on
// the sprite sheet (web/sdl-web-draw.js): each must be the sheet's own rectangle.
TEST(Lists, ThePagesBannersAreTheSheetsRectangles) {
    const std::string text = read_text("web/sdl-web-draw.js");
    const std::regex banner(R"re(\{ *screen: *'([a-z]+)', *sx: *(\d+), *sy: *(\d+), *sw: *(\d+), *sh: *(\d+) *\})re");
    std::map<std::string, std::vector<int>> found;
    for (std::sregex_iterator m(text.begin(), text.end(), banner), end; m != end; ++m)
        found[(*m)[1].str()] = {std::stoi((*m)[2].str()), std::stoi((*m)[3].str()), std::stoi((*m)[4].str()),
                                std::stoi((*m)[5].str())};
    auto rect = [](int id) {
        const SDL_Rect& r = sprite_rects[id];
        return std::vector<int>{r.x, r.y, r.w, r.h};
    };
    const std::map<std::string, std::vector<int>> want{{"over", rect(SPR_GAME_OVER)}, {"paused", rect(SPR_PAUSED)}};
    EXPECT_EQ(found, want) << "web/sdl-web-draw.js's banners against front/render.h";
}

// ---- Effects ----

std::set<std::string> table_files() {
    std::set<std::string> files;
    for (const Effect& effect : effects) files.insert(effect.file);
    return files;
}

// The names of tools/make_sounds.py's EFFECTS table, each written to NAME.wav.
TEST(Lists, TheSoundMakerMakesTheEffectsOfTheTable) {
    const std::string text = read_text("tools/make_sounds.py");
    const size_t from = text.find("\nEFFECTS = [");
    ASSERT_NE(from, std::string::npos) << "no EFFECTS table in tools/make_sounds.py";
    const std::string table = text.substr(from, text.find("\n]", from) - from);
    std::set<std::string> made;
    const std::regex row(R"re(\(\s*"([a-z0-9_]+)"\s*,)re");
    for (std::sregex_iterator m(table.begin(), table.end(), row), end; m != end; ++m) made.insert((*m)[1].str() + ".wav");
    EXPECT_EQ(made, table_files()) << "tools/make_sounds.py against front/sound.h";
}

// docs/assets.md describes each effect in a row of its table.
TEST(Lists, TheAssetsNotesDescribeTheEffectsOfTheTable) {
    const std::string text = read_text("docs/assets.md");
    std::set<std::string> described;
    const std::regex row(R"re((^|\n)\| *([a-z0-9_]+\.wav) *\|)re");
    for (std::sregex_iterator m(text.begin(), text.end(), row), end; m != end; ++m) described.insert((*m)[2]);
    EXPECT_EQ(described, table_files()) << "docs/assets.md against front/sound.h";
}

// ---- Keys ----

struct Does {
    EventOutcome outcome;
    int32_t kind;
};

// Every key the game answers, as translate_event answers it.
std::map<SDLKey, Does> game_keys() {
    std::map<SDLKey, Does> keys;
    for (int sym = SDLK_FIRST + 1; sym < SDLK_LAST; ++sym) {
        SDL_Event event{};
        event.key.type = SDL_KEYDOWN;
        event.key.state = SDL_PRESSED;
        event.key.keysym.sym = static_cast<SDLKey>(sym);
        Action action{-1, 0, 0};
        const EventOutcome outcome = translate_event(&event, &action);
        if (outcome != OUTCOME_IGNORED) keys[static_cast<SDLKey>(sym)] = {outcome, action.kind};
    }
    return keys;
}

std::string key_name(SDLKey sym) {
    switch (sym) {
        case SDLK_ESCAPE: return "Esc";
        case SDLK_SPACE: return "Space";
        case SDLK_LEFT: return "Left";
        case SDLK_RIGHT: return "Right";
        case SDLK_UP: return "Up";
        case SDLK_DOWN: return "Down";
        default: return sym > ' ' && sym < 127 ? std::string(1, static_cast<char>(sym)) : std::to_string(sym);
    }
}

// The words one of a key's lines must hold for what the game does with it.
std::string words_for(const Does& does) {
    switch (does.outcome) {
        case OUTCOME_QUIT: return "quit";
        case OUTCOME_VOLUME_DOWN: return "down|softer";
        case OUTCOME_VOLUME_UP: return "up|louder";
        case OUTCOME_MUTE: return "off";
        default: break;
    }
    switch (does.kind) {
        case ACT_LEFT: case ACT_RIGHT: case ACT_UP: case ACT_DOWN: return "move";
        case ACT_SWAP: return "swap";
        case ACT_NEW_GAME: return "new game";
        case ACT_PAUSE: return "pause";
        case ACT_QUAKE: return "quake";
        default: return "(no words known for outcome " + std::to_string(does.outcome) + ", action " +
                        std::to_string(does.kind) + ")";
    }
}

// The keys a text names: the arrow keys ("arrow keys", "arrows"), Esc or Escape,
// Space, a minus sign (also as roff's \- and as U+2212), = and single letters.
// A token that names no key ("or", "and", "mouse") names none.
std::set<SDLKey> keys_named(std::string text) {
    text = lower(text);
    // The arrow keys become one word of their own, \x01, before the text is parted into words.
    for (const char* arrows : {"arrow keys", "arrows"})
        for (size_t at; (at = text.find(arrows)) != std::string::npos;) text.replace(at, std::string(arrows).size(), " \x01 ");
    for (const char* minus : {"\\u2212", "\xe2\x88\x92", "\\-"})
        for (size_t at; (at = text.find(minus)) != std::string::npos;) text.replace(at, std::string(minus).size(), " - ");
    std::set<SDLKey> keys;
    std::istringstream words(text);
    for (std::string word; words >> word;) {
        while (!word.empty() && std::string(",.:;\"'").find(word.back()) != std::string::npos) word.pop_back();
        while (!word.empty() && std::string("\"'").find(word.front()) != std::string::npos) word.erase(0, 1);
        if (word == "\x01") keys.insert({SDLK_LEFT, SDLK_RIGHT, SDLK_UP, SDLK_DOWN});
        else if (word == "esc" || word == "escape") keys.insert(SDLK_ESCAPE);
        else if (word == "space") keys.insert(SDLK_SPACE);
        else if (word == "-") keys.insert(SDLK_MINUS);
        else if (word == "=") keys.insert(SDLK_EQUALS);
        else if (word.size() == 1 && word[0] >= 'a' && word[0] <= 'z') keys.insert(static_cast<SDLKey>(SDLK_a + word[0] - 'a'));
    }
    return keys;
}

// One line of a copy: the keys as it writes them and what it says they do.
struct Line {
    std::string keys, does;
};

// A copy names exactly the game's keys, and each key's line says what the game does with it.
void expect_same_keys(const std::string& copy, const std::vector<Line>& lines) {
    SCOPED_TRACE(copy);
    ASSERT_FALSE(lines.empty()) << "no keys found";
    const std::map<SDLKey, Does> game = game_keys();
    std::set<std::string> named, answered;
    for (const auto& [sym, does] : game) answered.insert(key_name(sym));
    for (const Line& line : lines)
        for (SDLKey sym : keys_named(line.keys)) {
            named.insert(key_name(sym));
            const auto found = game.find(sym);
            if (found == game.end()) continue;
            const std::string words = words_for(found->second);
            EXPECT_TRUE(std::regex_search(lower(line.does), std::regex(words)))
                << "the line of " << key_name(sym) << " says \"" << line.does << "\", with none of " << words;
        }
    EXPECT_EQ(named, answered) << "the keys named here against the keys the game answers";
}

std::string between(const std::string& text, const std::string& from, const std::string& to) {
    const size_t start = text.find(from);
    if (start == std::string::npos) return "";
    const size_t end = text.find(to, start + from.size());
    return text.substr(start + from.size(), end == std::string::npos ? std::string::npos : end - start - from.size());
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// README.md's Controls table: | keys | what they do |.
TEST(Lists, TheReadmesControlsAreTheGamesKeys) {
    std::vector<Line> lines;
    for (const std::string& row : lines_of(between(read_text("README.md"), "### Controls\n", "\n\n"))) {
        const std::regex cells(R"re(^\| *([^|]*?) *\| *([^|]*?) *\|$)re");
        std::smatch m;
        if (std::regex_match(row, m, cells) && m[1] != "Key" && !m[1].str().starts_with("---")) lines.push_back({m[1], m[2]});
    }
    expect_same_keys("README.md, Controls", lines);
}

// The manual page's CONTROLS: after each .TP the keys' line, then what they do.
TEST(Lists, TheManualPagesControlsAreTheGamesKeys) {
    std::vector<Line> lines;
    const std::string section = between(read_text("packaging/velto.6.in"), ".SH CONTROLS\n", "\n.SH ");
    for (const std::string& line : lines_of(section)) {
        if (line == ".TP") lines.push_back({});
        else if (!lines.empty() && lines.back().keys.empty()) lines.back().keys = std::regex_replace(line, std::regex(R"re(^\.B[RI]? )re"), "");
        else if (!lines.empty() && !line.starts_with(".")) lines.back().does += line + " ";
    }
    expect_same_keys("packaging/velto.6.in, CONTROLS", lines);
}

// The metainfo's list of controls: <li>keys: what they do</li>, several to an item after "; ".
TEST(Lists, TheMetainfosControlsAreTheGamesKeys) {
    std::vector<Line> lines;
    const std::string list = between(read_text("packaging/velto.metainfo.xml.in"), "<p>Controls:</p>", "</ul>");
    const std::regex item(R"re(<li>(.*?)</li>)re");
    for (std::sregex_iterator m(list.begin(), list.end(), item), end; m != end; ++m) {
        std::string rest = (*m)[1];
        for (size_t at; !rest.empty(); rest = at == std::string::npos ? "" : rest.substr(at + 2)) {
            at = rest.find("; ");
            const std::string part = rest.substr(0, at);
            const size_t colon = part.find(": ");
            if (colon != std::string::npos) lines.push_back({part.substr(0, colon), part.substr(colon + 2)});
        }
    }
    expect_same_keys("packaging/velto.metainfo.xml.in, Controls", lines);
}

// The page's HOW-TO-PLAY.txt: "Keys: " then "keys what they do" items parted by commas, to the full stop.
TEST(Lists, ThePagesHowToPlayNamesTheGamesKeys) {
    std::string text = between(read_text("web/HOW-TO-PLAY.txt"), "Keys: ", ". ");
    for (char& c : text) c = c == '\n' ? ' ' : c;
    std::vector<Line> lines;
    std::istringstream items(text);
    for (std::string item; std::getline(items, item, ',');) {
        // The keys come first: words that name a key, or "or" and "and" between them.
        std::istringstream words(item);
        Line line;
        for (std::string word; words >> word;) {
            const bool key_word = line.does.empty() && (!keys_named(word).empty() || word == "or" || word == "and");
            (key_word ? line.keys : line.does) += word + " ";
        }
        lines.push_back(line);
    }
    expect_same_keys("web/HOW-TO-PLAY.txt, Keys", lines);
}

// The help picture's table in tools/make_images.py: (["keys", ...], "what they do", [small print]).
TEST(Lists, TheHelpPicturesControlsAreTheGamesKeys) {
    const std::string table = between(read_text("tools/make_images.py"), "\nHELP_CONTROLS = [", "\n]");
    std::vector<Line> lines;
    const std::regex row(R"re(\(\[([^\]]*)\],\s*"([^"]*)")re");
    for (std::sregex_iterator m(table.begin(), table.end(), row), end; m != end; ++m)
        lines.push_back({std::regex_replace((*m)[1].str(), std::regex(R"re("([^"]*)",?)re"), "$1 "), (*m)[2]});
    expect_same_keys("tools/make_images.py, HELP_CONTROLS", lines);
}

// The page's controls: each button of web/index.html sends a key the game answers and
// says what it does; web/sdl-web.js has the browser's key code for each of them (and
// only for them), one that the browser's SDL turns into that key: a letter's code is
// its capital's, and other codes need a row of their own in SDL.keyCodes.
TEST(Lists, ThePagesControlsSendKeysOfTheGame) {
    const std::string page = read_text("web/index.html"), script = read_text("web/sdl-web.js");
    std::map<int, int> sdl_codes;  // browser key code to SDL key, the rows sdl-web.js adds
    const std::regex added(R"re(SDL\.keyCodes\[(\d+)\] = (\d+))re");
    for (std::sregex_iterator m(script.begin(), script.end(), added), end; m != end; ++m)
        sdl_codes[std::stoi((*m)[1])] = std::stoi((*m)[2]);
    std::map<std::string, int> codes;  // velto.keyCodes: key to browser key code
    const std::string listed = between(script, "keyCodes: {", "}");
    const std::regex pair(R"re('(.)': (\d+))re");
    for (std::sregex_iterator m(listed.begin(), listed.end(), pair), end; m != end; ++m) codes[(*m)[1]] = std::stoi((*m)[2]);

    const std::map<SDLKey, Does> game = game_keys();
    std::set<std::string> buttons, coded;
    const std::regex button(R"re(<button[^>]*data-key="([^"]*)"[^>]*>([^<]*)</button>)re");
    for (std::sregex_iterator m(page.begin(), page.end(), button), end; m != end; ++m) {
        const std::string key = (*m)[1], label = (*m)[2];
        SCOPED_TRACE("the button " + label + " (" + key + ")");
        buttons.insert(key);
        const std::set<SDLKey> named = keys_named(key);
        ASSERT_EQ(named.size(), 1u) << "data-key names no single key";
        const SDLKey sym = *named.begin();
        const auto found = game.find(sym);
        ASSERT_TRUE(found != game.end()) << "a key the game does not answer";
        EXPECT_TRUE(std::regex_search(lower(label), std::regex(words_for(found->second)))) << "its label";
        const auto code = codes.find(key);
        ASSERT_TRUE(code != codes.end()) << "no code in velto.keyCodes";
        const bool letter = key[0] >= 'a' && key[0] <= 'z';
        const int reaches = letter && code->second == key[0] - 'a' + 'A' ? sym
                            : sdl_codes.count(code->second) ? sdl_codes[code->second] : -1;
        EXPECT_EQ(reaches, int(sym)) << "browser key code " << code->second;
    }
    for (const auto& [key, code] : codes) coded.insert(key);
    EXPECT_FALSE(buttons.empty()) << "no buttons with data-key in web/index.html";
    EXPECT_EQ(coded, buttons) << "velto.keyCodes against the buttons";
}

}  // namespace
