// What the real game says and does when its files or devices fail: the message,
// its stream and the exit status, never a crash. The binary under test reads
// its files from a data directory in the build tree that each test lays out.
#include <gtest/gtest.h>
#include <X11/Xutil.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>

#include "session.h"
#include "sound.h"

namespace fs = std::filesystem;

namespace {

// TEST_DATADIR has to end in a slash, because paths are made by plain appending, as in data +
// "img/". The expected messages quote these paths, so their spelling must be the one the game
// prints.
const std::string data = TEST_DATADIR;

// Each test starts from a fresh copy of the assets, so it may leave files deleted or spoilt. The
// directory is one fixed path, so two of these tests can't use it at the same time.
struct Failures : testing::Test {
    Session s;
    void SetUp() override {
        fs::remove_all(data);
        fs::create_directories(data);
        // Without copy_options::recursive only the files directly inside each folder are copied;
        // assets in nested folders would be left out.
        for (const char* sub : {"img", "wav", "mp3"}) fs::copy(std::string(ASSETS_DIR) + sub, data + sub);
    }
    // Also runs when a fatal assertion has cut the test short, so the game and its X server are
    // still killed.
    void TearDown() override { close_session(s); }
};

// Nothing of the old content stays, so the file fails as soon as its format is looked at. The
// temporary stream closes at the end of the statement, so the text is written before a game
// starts.
void corrupt(const std::string& path) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << "this is not what the name says";
}

// Keeps the first third, 3000 bytes becoming 1000, so a picture still begins with a valid
// signature and fails only part way through decoding.
void truncate_file(const std::string& path) { fs::resize_file(path, fs::file_size(path) / 3); }

// The status is the raw wait status, or -1 for a game that had to be killed; read it through
// exited_with.
struct Outcome { int status; std::string out; std::string err; };

// Runs the game where it cannot get going, so it ends by itself.
Outcome run_to_end(const std::vector<std::string>& env) {
    const std::string dir = temp_dir("fail");
    GameRun run = start_game(TEST_BINARY, env, dir);
    int status = wait_exit(run.pid, 30000);
    if (status == -1) stop(run.pid);
    // The output has to be read before the next line deletes the directory that holds it.
    Outcome outcome{status, read_file(run.out_path), read_file(run.err_path)};
    fs::remove_all(dir);
    return outcome;
}

// This is nearly the game's whole environment, since start_game passes on nothing from the test's
// own except a runtime directory.
const std::vector<std::string> headless{"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy"};

// -1 is a timeout and no wait status, so it is ruled out before the macros see it. A death by
// signal fails WIFEXITED, so a crash can't pass for an exit code.
bool exited_with(int status, int code) { return status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == code; }

// The last line, with its newline.
std::string last_line(const std::string& text) {
    const size_t end = text.size() > 0 && text.back() == '\n' ? text.size() - 1 : text.size();
    // For "a\nb\n" end is 3, the search back from 2 finds the newline at 1, and "b\n" is returned.
    // When end is 0, end - 1 would wrap round and the search would cover the whole text, turning a
    // lone "\n" into "".
    const size_t start = end == 0 ? std::string::npos : text.rfind('\n', end - 1);
    return text.substr(start == std::string::npos ? 0 : start + 1);
}

TEST_F(Failures, EveryPictureMissingOrUnreadableEndsWithStatus1) {
    for (const char* name : {"game", "background", "help"}) {
        const std::string path = data + "img/" + name + ".png";
        const std::string saved = path + ".saved";
        fs::rename(path, saved);
        Outcome missing = run_to_end(headless);
        EXPECT_TRUE(exited_with(missing.status, 1)) << name;
        EXPECT_EQ(message_mismatch(missing.err, "Can't load image '" + path + "': "), "") << name;
        EXPECT_EQ(missing.out, "");

        for (auto spoil : {corrupt, truncate_file}) {
            // The intact copy is put back before each spoiling: the first time nothing is there,
            // the second time the text from corrupt is, and truncate_file needs a real picture to
            // cut.
            fs::copy_file(saved, path, fs::copy_options::overwrite_existing);
            spoil(path);
            Outcome bad = run_to_end(headless);
            EXPECT_TRUE(exited_with(bad.status, 1)) << name << ": a spoilt picture is a missing one, not a crash";
            // libpng may add lines of its own before the game's.
            EXPECT_EQ(message_mismatch(last_line(bad.err), "Can't load image '" + path + "': "), "") << bad.err;
            EXPECT_EQ(bad.out, "");
        }
        // The rename replaces the spoilt file, so only one picture is bad at a time and the
        // message must name that one.
        fs::rename(saved, path);
    }
}

TEST_F(Failures, EverySoundEffectMissingEndsWithStatus1) {
    // Every file of the game's sound table, whichever it is.
    for (const Effect& effect : effects) {
        const char* name = effect.file;
        const std::string path = data + "wav/" + name;
        fs::rename(path, path + ".saved");
        Outcome missing = run_to_end(headless);
        EXPECT_TRUE(exited_with(missing.status, 1)) << name;
        EXPECT_EQ(message_mismatch(missing.err, "Error loading wav: "), "") << name;
        EXPECT_EQ(missing.out, "");
        fs::rename(path + ".saved", path);
    }
    // Nothing restores this file, which is fine at the end of the test because SetUp lays the
    // directory out again.
    corrupt(data + "wav/hurry.wav");
    Outcome bad = run_to_end(headless);
    EXPECT_TRUE(exited_with(bad.status, 1));
    EXPECT_EQ(message_mismatch(bad.err, "Error loading wav: "), "");
}

TEST_F(Failures, NoVideoDeviceIsReportedAtTheFirstConversion) {
    Outcome outcome = run_to_end({"SDL_VIDEODRIVER=x11", "SDL_AUDIODRIVER=dummy"});  // and no DISPLAY
    EXPECT_TRUE(exited_with(outcome.status, 1)) << "status " << outcome.status;
    EXPECT_EQ(outcome.err, "Can't convert image to display format: No video mode has been set\n");
    EXPECT_EQ(outcome.out, "");
}

// The game comes up and plays on; Escape ends it normally.
void expect_runs_and_quits(Session& s) {
    // Key presses go to the focused window, so --sync waits for the focus first. A failed
    // assertion here returns from this helper only; the calling test goes on.
    ASSERT_EQ(xdotool(s.x, {"windowfocus", "--sync", std::to_string(s.window)}), 0);
    ASSERT_EQ(xdotool(s.x, {"key", "Escape"}), 0);
    const int status = wait_game(s);
    EXPECT_TRUE(exited_with(status, 0)) << "status " << status;
}

// Through WM_HINTS (classic SDL 1.2) or _NET_WM_ICON (SDL 2).
bool has_icon(const Session& s) {
    int width = 0, height = 0;
    return !window_icon(s.display, s.window, &width, &height).empty();
}

TEST_F(Failures, MissingOrUnreadableIconIsIgnored) {
    const std::string icon = data + "img/icon.png";
    for (bool missing : {true, false}) {
        // The first pass leaves no icon file; the second creates one with unusable content.
        if (missing) fs::remove(icon);
        else corrupt(icon);
        open_session(s, "icon", TEST_BINARY, {"SDL_AUDIODRIVER=dummy"});
        EXPECT_FALSE(has_icon(s));
        expect_runs_and_quits(s);
        EXPECT_EQ(read_file(s.run.out_path), "");
        EXPECT_EQ(read_file(s.run.err_path).find("Can't"), std::string::npos);
        // The session is reused by the next pass, so this one must be shut down first; TearDown
        // then meets a reset session.
        close_session(s);
    }
}

TEST_F(Failures, NoAudioDevicePlaysSilentlyWithoutReadingTheSounds) {
    fs::remove(data + "wav/explode.wav");  // never looked for without a device
    fs::remove(data + "mp3/track-01.mp3");
    open_session(s, "noaudio", TEST_BINARY, {"SDL_AUDIODRIVER=nonexistent"});
    ASSERT_EQ(xdotool(s.x, {"windowfocus", "--sync", std::to_string(s.window)}), 0);
    // "s" starts a game and "m" mutes the music, so the game is made to handle sound while it has
    // no device.
    ASSERT_EQ(xdotool(s.x, {"key", "s", "minus", "equal", "m"}), 0);
    expect_runs_and_quits(s);
    EXPECT_EQ(message_mismatch(read_file(s.run.out_path), "No audio: "), "");
    EXPECT_EQ(game_lines(read_file(s.run.err_path)), "") << "the game says nothing on standard error";
}

TEST_F(Failures, MissingMusicIsReportedAndEffectsStillPlay) {
    const std::string music = data + "mp3/track-01.mp3";
    fs::remove(music);
    open_session(s, "nomusic", TEST_BINARY,
                 {"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=audio.raw", "SDL_DISKAUDIODELAY=46"});
    // SDL_DISKAUDIOFILE is a relative name, and the game runs with the session's directory as its
    // working directory.
    const std::string audio = s.dir + "/audio.raw";
    // An empty file would have a peak of 0 too, so silence is judged only once enough output
    // exists.
    ASSERT_TRUE(wait_until([&] { return audio_samples(audio).size() >= QUIET_SAMPLES; }, 20000));
    const size_t before = audio_samples(audio).size();
    EXPECT_EQ(peak(audio_samples(audio), 0, before), 0) << "no music";
    ASSERT_EQ(xdotool(s.x, {"windowfocus", "--sync", std::to_string(s.window)}), 0);
    ASSERT_EQ(xdotool(s.x, {"key", "s"}), 0);
    EXPECT_TRUE(wait_until([&] {
        // The search starts at the sample count taken before the key press. The rate stays 0 until
        // enough of the sound has been written, hence the polling.
        return heard_sound(audio_samples(audio), before, ASSETS_DIR "wav/start.wav").rate != 0;
    }, 20000)) << "the start of a game is heard";
    expect_runs_and_quits(s);
    EXPECT_EQ(message_mismatch(read_file(s.run.out_path), "Can't load music: "), "");
}

}  // namespace
