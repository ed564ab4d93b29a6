// Loaded into the game under test with LD_PRELOAD: an SDL_Quit that never
// returns, as SDL 2's can when it waits on an X connection that is gone, here
// on every library and every try. On entry it leaves the file sdl_quit_entered
// in the working directory, so that a test knows the game was ended from inside
// its shutdown, which only the game's own guard can do.
#include <fcntl.h>
#include <unistd.h>

extern "C" void SDL_Quit() {
    close(open("sdl_quit_entered", O_WRONLY | O_CREAT | O_TRUNC, 0644));
    for (;;) pause();  // a signal whose handler returns does not end it either
}
