// The platform layer: what the SDL 1.2 of emscripten lacks, or does otherwise
// than the desktop's, supplied so that the game's own sources run unchanged.
// Each function here replaces (or adds) the SDL call of the same name; the
// line above each says why, and web/README.md has the facts behind it.
// `velto` is the page's view of the game's clock, frames, sound and end
// (Module.velto), which page.js and the tests read.
var veltoSDLInit = LibraryManager.library.SDL_Init;
var veltoLoadMusic = LibraryManager.library.Mix_LoadMUS;
var veltoLoadMusicDeps = LibraryManager.library.Mix_LoadMUS__deps;
var veltoSDLInitDeps = LibraryManager.library.SDL_Init__deps;
var veltoImgLoad = LibraryManager.library.IMG_Load;
var veltoImgLoadDeps = LibraryManager.library.IMG_Load__deps;
var veltoLoadWav = LibraryManager.library.Mix_LoadWAV_RW;
var veltoLoadWavDeps = LibraryManager.library.Mix_LoadWAV_RW__deps;

mergeInto(LibraryManager.library, {
  $velto__deps: ['$SDL', '$Asyncify', 'Mix_VolumeMusic'],
  $velto__postset: 'velto.install();',
  $velto: {
    sleeper: null,     // resumes SDL_WaitEvent when an event has been queued
    woken: false,      // a resumption is already on its way
    timers: {},        // SDL_AddTimer's clocks by id
    nextTimer: 1,
    repeat: { delay: 0, interval: 0, keyCode: 0, handle: 0, pressed: 0, due: 0 },  // due: the next repeat's time
    frames: 0,         // frames drawn (SDL_UpdateRect calls)
    firstFrame: 0,     // performance.now() at the first one
    ended: false,
    direct: false,     // a load called from script, not from the game: done at once (inTurn)

    // The start-up loads its pictures and sounds and makes its twins in one
    // go; in one task that holds the page up for a few hundred milliseconds
    // on a phone's CPU. Each load is its own task instead: the call sleeps
    // (Asyncify) until the page has had its turn (a message, which, unlike a
    // timeout, no browser delays), does its work, and returns as before.
    // The game makes these calls only in main's start, where a sleep may
    // unwind; from a timer's callback it could not.
    inTurn: function(work) {
      // The browser's Mix_LoadMUS loads through Mix_LoadWAV_RW from script, where no sleep may unwind.
      if (velto.direct) return work();
      return Asyncify.handleSleep(function(wakeUp) {
        var channel = new MessageChannel();
        channel.port1.onmessage = function() {
          channel.port1.close();
          try {
            wakeUp(work());
          } catch (e) {
            // A file the game cannot load ends it from here (exit); the page has been told (Module.onEnd).
            if (e instanceof ExitStatus || e === 'unwind') return;
            throw e;
          }
        };
        channel.port2.postMessage(0);
      });
    },

    install: function() {
      Module['velto'] = velto;
      // Every exit passes through quit_. The first is none: while the game
      // waits in SDL_WaitEvent, main has unwound and returned to its caller.
      var quit = quit_;
      quit_ = function(status, toThrow) {
        if (Asyncify.currData) throw toThrow;
        velto.end();
        if (Module['onEnd']) Module['onEnd'](status);
        quit(status, toThrow);
      };
      // The browser's SDL fills its queue from DOM events, and has no way to
      // say so; every DOM event it takes passes through receiveEvent, which
      // the page's listeners reach once SDL_Init has added them.
      var receive = SDL.receiveEvent;
      SDL.receiveEvent = function(event) {
        if (velto.ended) return;
        if (event.type.lastIndexOf('touch', 0) === 0) { velto.touch(event); return; }
        if (event.type === 'keydown' || event.type === 'keypress') {
          // The browser's own key repeat is dropped: the game asks for its own (SDL_EnableKeyRepeat).
          if (event.repeat) { event.preventDefault(); return; }
        }
        receive(event);
        velto.keyRepeatFollows(event);
        if (event.type === 'keydown') velto.keySent(event.keyCode);
        velto.wake();
      };
      Module['canvas'].addEventListener('touchcancel', SDL.receiveEvent, true);
      // Each blit onto a picture other than the screen copies that whole
      // picture back into memory (SDL_LockSurface), for code that reads its
      // pixels unlocked; the game reads pixels only under its own lock, which
      // copies them afresh. Making the twins (front/twins.cpp) took about a
      // hundred such copies, 160 ms of the start. The copy's lock finds the
      // picture locked already, and copies nothing.
      var blit = SDL.blitSurface;
      SDL.blitSurface = function(src, srcrect, dst, dstrect, scale) {
        var target = SDL.surfaces[dst];
        if (dst === SDL.screen || !target) return blit(src, srcrect, dst, dstrect, scale);
        target.locked++;
        try {
          return blit(src, srcrect, dst, dstrect, scale);
        } finally {
          target.locked--;
        }
      };
      // A gesture before the game opened its audio (Mix_OpenAudio) unlocks it as soon as it does.
      var open = SDL.openAudioContext;
      SDL.openAudioContext = function() {
        if (!SDL.audioContext && Module['audioContext']) SDL.audioContext = Module['audioContext'];
        open();
        if (Module['gestured']) velto.resumeAudio();
      };
      // The '-' and '=' keys arrive with these browser key codes, which its table lacks.
      SDL.keyCodes[189] = 45; SDL.keyCodes[173] = 45;  // '-' (Chrome; Firefox)
      SDL.keyCodes[187] = 61; SDL.keyCodes[61] = 61;   // '='
      // Effects play at their chunk's volume (Mix_VolumeChunk) times their channel's, as in SDL_mixer.
      var play = SDL.playWebAudio;
      SDL.playWebAudio = function(audio) {
        play(audio);
        if (audio && audio.webAudioGainNode && audio.resource && audio.resource.chunkVolume !== undefined)
          audio.webAudioGainNode['gain']['value'] = audio.volume * audio.resource.chunkVolume / 128;
      };
    },

    // Something was queued: the waiting game runs on once this event's handlers have returned.
    wake: function() {
      if (!velto.sleeper || velto.woken) return;
      velto.woken = true;
      queueMicrotask(function() {
        velto.woken = false;
        var resume = velto.sleeper;
        if (!resume || velto.ended) return;
        try {
          resume();
        } catch (e) {
          // exit() ends the game from inside its loop; the page has been told (Module.quit).
          if (e instanceof ExitStatus || e === 'unwind') return;
          throw e;
        }
      });
    },

    queue: function(event) {
      SDL.events.push(event);
      velto.wake();
    },

    // The browser's SDL turns a touch into a button press where the pointer
    // last was, with no motion to the finger first. Here one finger plays as
    // phone games of this kind do: where it lands in a game it points the cursor; lifted
    // without moving (a tap) it swaps the pair centred under it, as a click
    // does, or on the title and game-over screens starts a game; a swipe to
    // the side swaps the block it started on with that neighbour, once; any
    // other drag moves the cursor with the finger. Other fingers do nothing.
    finger: null,      // the playing finger's identifier
    gesture: null,     // where it landed, in game and CSS pixels, and what it has become
    SLOP: 10,          // CSS pixels a finger moves before it is a swipe or a drag, not a tap
    touch: function(event) {
      event.preventDefault();
      var t = null;
      for (var i = 0; i < event.changedTouches.length; ++i) {
        var c = event.changedTouches[i];
        if (event.type === 'touchstart' ? velto.finger === null : c.identifier === velto.finger) { t = c; break; }
      }
      if (!t) return;
      var g = velto.gesture;
      if (event.type === 'touchstart') {
        var at = velto.gamePoint(t.clientX, t.clientY);
        velto.finger = t.identifier;
        g = velto.gesture = { x: at.x, y: at.y, cssX: t.clientX, cssY: t.clientY, kind: '' };
        // On the title and game-over screens the picture is the start button, and a tap points nowhere.
        if (velto.screen !== 'title' && velto.screen !== 'over') velto.pointAt(g.x, g.y);
      } else if (event.type === 'touchmove') {
        var dx = t.clientX - g.cssX, dy = t.clientY - g.cssY;
        if (!g.kind && Math.max(Math.abs(dx), Math.abs(dy)) >= velto.SLOP) {
          g.kind = Math.abs(dx) > Math.abs(dy) ? 'swipe' : 'drag';
          if (g.kind === 'swipe') velto.swipe(g, dx > 0 ? 1 : -1);
        }
        if (g.kind === 'drag') {
          var to = velto.gamePoint(t.clientX, t.clientY);
          velto.pointAt(to.x, to.y);
        }
      } else {
        velto.finger = null;
        velto.gesture = null;
        if (event.type !== 'touchend' || g.kind) return;
        if (velto.screen === 'title' || velto.screen === 'over') velto.press('s');
        else velto.swapAt(g.x, g.y);
      }
    },

    // A place on the page in the game's pixels, through the canvas's box.
    gamePoint: function(cssX, cssY) {
      var r = Module['canvas'].getBoundingClientRect();
      var c = Module['canvas'];
      return { x: (cssX - r.left) * c.width / r.width, y: (cssY - r.top) * c.height / r.height };
    },
    // The pointer's motion to a place in game pixels, as the browser's SDL reads a mouse.
    mouse: function(type, x, y) {
      var r = Module['canvas'].getBoundingClientRect();
      var c = Module['canvas'];
      var px = r.left + x * r.width / c.width, py = r.top + y * r.height / c.height;
      return { type: type, button: 0, pageX: px + window.scrollX, pageY: py + window.scrollY };
    },
    pointAt: function(x, y) { velto.queue(velto.mouse('mousemove', x, y)); },
    swapAt: function(x, y) {
      SDL.events.push(velto.mouse('mousemove', x, y));
      SDL.events.push(velto.mouse('mousedown', x, y));
      velto.queue(velto.mouse('mouseup', x, y));
    },
    // The cursor spans two blocks and sits on the pointer's x less 16: the
    // pair of the block the swipe began on and its neighbour on that side
    // is pointed at on the line between them. At the board's edge there is
    // no neighbour, and nothing is swapped.
    swipe: function(g, side) {
      var col = Math.max(0, Math.min(5, Math.floor(g.x / 32)));
      var left = side > 0 ? col : col - 1;
      if (left < 0 || left > 4) return;
      velto.swapAt(32 * left + 32, g.y);
    },

    // Which screen the game shows: 'title' until a game starts, then
    // 'running', 'paused' or 'over', from the keys it was sent ('s' starts a
    // game, 'p' pauses and resumes one) and the banners of its frames
    // (sdl-web-draw.js), so that the page knows without asking the game.
    // A frame drawn while a key sent just now waits in the queue shows the
    // screen before it, and is not taken as the answer.
    screen: 'title',
    settling: false,
    keySent: function(keyCode) {
      var was = velto.screen;
      if (keyCode === 83) velto.screen = 'running';
      else if (keyCode === 80 && was === 'running') velto.screen = 'paused';
      else if (keyCode === 80 && was === 'paused') velto.screen = 'running';
      else return;
      if (!velto.settling) {
        velto.settling = true;
        setTimeout(function() { velto.settling = false; }, 0);
      }
      velto.told();
    },
    frameShows: function(banner) {
      if (velto.settling) return;
      if (banner) velto.screen = banner;
      else if (velto.screen !== 'title') velto.screen = 'running';
      velto.told();
    },
    toldScreen: '',
    toldVolume: -1,
    // The page hears of a change of screen or of the music's volume.
    told: function() {
      var volume = velto.musicVolume();
      if (velto.screen === velto.toldScreen && volume === velto.toldVolume) return;
      velto.toldScreen = velto.screen;
      velto.toldVolume = volume;
      if (Module['onScreen']) Module['onScreen'](velto.screen, volume);
    },

    // A key pressed and released, by the page's controls: into the same
    // handler as the keyboard's, under the browser's key code for it.
    keyCodes: { 's': 83, 'p': 80, 'e': 69, '-': 189, '=': 187, 'm': 77 },
    press: function(key) {
      var code = velto.keyCodes[key];
      if (!code) return;
      var none = function() {};
      ['keydown', 'keyup'].forEach(function(type) {
        SDL.receiveEvent({ type: type, keyCode: code, key: key, location: 0, repeat: false, preventDefault: none });
      });
    },

    // Key repeat as the desktop SDL 1.2 does it: the held key (the last one
    // pressed) repeats an interval after the delay has passed, then every
    // interval, until it is released or the page loses the keyboard.
    keyRepeatFollows: function(event) {
      var r = velto.repeat;
      if (event.type === 'keydown') {
        velto.stopRepeat();
        if (r.delay <= 0 || r.interval <= 0) return;
        r.keyCode = event.keyCode;
        var location = event.location;
        // Due times from the press, as the clock's, so that late timers do not slow the pace.
        r.pressed = performance.now();
        r.due = r.pressed + r.delay + r.interval;
        var again = function() {
          velto.queue({ type: 'keydown', keyCode: r.keyCode, location: location });
          r.due = velto.nextDue(r.due, r.interval);
          r.handle = setTimeout(again, Math.max(0, r.due - performance.now()));
        };
        r.handle = setTimeout(again, r.delay + r.interval);
      } else if ((event.type === 'keyup' && event.keyCode === r.keyCode) || event.type === 'blur' ||
                 event.type === 'visibilitychange') {
        velto.stopRepeat();
      }
    },

    stopRepeat: function() {
      clearTimeout(velto.repeat.handle);
      velto.repeat.handle = 0;
      velto.repeat.keyCode = 0;
    },

    fire: function(id) {
      var t = velto.timers[id];
      if (!t || velto.ended) return;
      var next = {{{ makeDynCall('iii', 't.callback') }}}(t.interval, t.param) >>> 0;
      if (!velto.timers[id]) return;  // removed by its own callback
      if (next === 0) { delete velto.timers[id]; return; }
      t.interval = next;
      t.due = velto.nextDue(t.due, next);
      velto.schedule(id);
    },

    // Due times come from the start, not from when the browser ran the
    // callback, so lateness does not add up; ticks (and key repeats) the
    // browser could not run in time (a hidden tab's timers run once a second)
    // are skipped, not made up in a burst.
    nextDue: function(due, interval) {
      due += interval;
      var now = performance.now();
      if (due <= now) due += Math.ceil((now - due) / interval) * interval;
      return due;
    },

    schedule: function(id) {
      var t = velto.timers[id];
      t.handle = setTimeout(function() { velto.fire(id); }, Math.max(0, t.due - performance.now()));
    },

    // The game has ended (exit): its clock, key repeat and every sound stop with it.
    end: function() {
      if (velto.ended) return;
      velto.ended = true;
      velto.sleeper = null;
      for (var id in velto.timers) clearTimeout(velto.timers[id].handle);
      velto.timers = {};
      velto.stopRepeat();
      for (var i = 0; i < SDL.numChannels; ++i) {
        var chan = SDL.channels[i];
        if (chan && chan.audio) { chan.audio.pause(); chan.audio = null; }
      }
      if (SDL.music.audio) { SDL.music.audio.pause(); SDL.music.audio = null; }
      if (SDL.audioContext && SDL.audioContext.state !== 'closed') SDL.audioContext.close().catch(velto.closedAudio);
    },

    // Once the game has ended its audio is closed, and not resumed again.
    resumeAudio: function() {
      if (!velto.ended && SDL.audioContext && SDL.audioContext.state === 'suspended')
        SDL.audioContext.resume().catch(velto.closedAudio);
    },
    // Firefox reads "suspended" for a while after close(), and refuses a
    // resume then (a gesture just after Escape): expected once the game has
    // ended, and nothing to report. Any other refusal is.
    closedAudio: function(error) {
      if (!velto.ended && (!SDL.audioContext || SDL.audioContext.state !== 'closed')) throw error;
    },

    // The music back at the volume it had before it was turned off (the
    // page's Music on): what the game's own volume keys set, at a level of the player's.
    setMusicVolume: function(volume) {
      _Mix_VolumeMusic(volume);
      velto.told();
    },
    // The page is hidden: every sound stops where it is, until it shows again.
    suspendAudio: function() {
      if (!velto.ended && SDL.audioContext && SDL.audioContext.state === 'running')
        SDL.audioContext.suspend().catch(velto.closedAudio);
    },

    // What the tests and the page read.
    musicVolume: function() { return Math.round(SDL.music.volume * 128); },
    soundsPlaying: function() {
      var n = 0;
      for (var i = 0; i < SDL.numChannels; ++i) if (SDL.channels[i] && SDL.channels[i].audio) ++n;
      return n + (SDL.music.audio && !SDL.music.audio.paused ? 1 : 0);
    },
    audioState: function() { return SDL.audioContext ? SDL.audioContext.state : 'none'; },
    clockRunning: function() { return Object.keys(velto.timers).length > 0; },
  },

  // The browser's SDL_mixer resumes the audio at the first key, click or
  // touch, ended game or not, and leaves the promise to itself: one after
  // Escape was refused by the closed context with nobody to catch it. The
  // page's gestures resume it instead (velto.resumeAudio, page.js).
  $autoResumeAudioContext: function(ctx, elements) {},

  // Missing in the browser's SDL (a link error): waits without polling, by
  // sleeping (Asyncify) until an event is queued or a timer has queued one.
  SDL_WaitEvent__deps: ['$velto', '$SDL', '$Asyncify'],
  SDL_WaitEvent: function(ptr) {
    return Asyncify.handleSleep(function(wakeUp) {
      var attempt = function() {
        if (!SDL.pollEvent(ptr)) return false;
        velto.sleeper = null;
        wakeUp(1);
        return true;
      };
      if (!attempt()) velto.sleeper = attempt;
    });
  },

  // The browser's SDL listens for the page's unload, which keeps it out of
  // the browser's back/forward cache and does nothing here (the game is not
  // run from a main-loop callback, so no quit event follows it).
  velto_sdl_init: veltoSDLInit,
  velto_sdl_init__deps: veltoSDLInitDeps,
  SDL_Init__deps: ['velto_sdl_init', '$SDL'],
  SDL_Init: function(flags) {
    window.addEventListener = function(type, listener, options) {
      if (type !== 'unload') EventTarget.prototype.addEventListener.call(window, type, listener, options);
    };
    try {
      return _velto_sdl_init(flags);
    } finally {
      delete window.addEventListener;
    }
  },

  // The browser's SDL_PushEvent queues the event but cannot wake a waiting SDL_WaitEvent.
  SDL_PushEvent__deps: ['$velto'],
  SDL_PushEvent: function(ptr) {
    var copy = _malloc({{{ C_STRUCTS.SDL_KeyboardEvent.__size__ }}});
    _memcpy(copy, ptr, {{{ C_STRUCTS.SDL_KeyboardEvent.__size__ }}});
    velto.queue(copy);
    return 0;
  },

  // The browser's SDL_AddTimer fires once (a setTimeout that ignores the
  // callback's answer); SDL's timers run again after the interval the
  // callback returns, and stop when it returns 0.
  SDL_AddTimer__deps: ['$velto'],
  SDL_AddTimer: function(interval, callback, param) {
    var id = velto.nextTimer++;
    velto.timers[id] = { interval: interval, callback: callback, param: param, due: performance.now() + interval, handle: 0 };
    velto.schedule(id);
    return id;
  },

  SDL_RemoveTimer__deps: ['$velto'],
  SDL_RemoveTimer: function(id) {
    var t = velto.timers[id];
    if (!t) return 0;
    clearTimeout(t.handle);
    delete velto.timers[id];
    return 1;
  },

  // A no-op in the browser's SDL, which leaves the browser's own repeat (its
  // delay and rate, not the game's) in place; see keyRepeatFollows.
  SDL_EnableKeyRepeat__deps: ['$velto'],
  SDL_EnableKeyRepeat: function(delay, interval) {
    velto.repeat.delay = delay;
    velto.repeat.interval = interval;
    if (delay === 0) velto.stopRepeat();
    return 0;
  },

  // Throws "TODO" in the browser's SDL_mixer. The volume is kept with the
  // chunk and applied when it plays (install); the old one is returned.
  Mix_VolumeChunk__deps: ['$velto', '$SDL'],
  Mix_VolumeChunk: function(chunk, volume) {
    var info = SDL.audios[chunk];
    if (!info) return 0;
    var old = info.chunkVolume === undefined ? 128 : info.chunkVolume;
    if (volume >= 0) info.chunkVolume = Math.min(volume, 128);
    return old;
  },

  // Missing in the browser's SDL: a copy in the screen's format, which has no
  // alpha, so every pixel comes out opaque with its own colour.
  // Taken in its own task, as the loads below (velto.inTurn).
  SDL_DisplayFormat__deps: ['SDL_ConvertSurface', '$SDL', '$velto'],
  SDL_DisplayFormat: function(surf) {
    return velto.inTurn(function() {
      var copy = _SDL_ConvertSurface(surf);
      var data = SDL.surfaces[copy];
      var image = data.ctx.getImageData(0, 0, data.width, data.height);
      for (var i = 3; i < image.data.length; i += 4) image.data[i] = 255;
      data.ctx.putImageData(image, 0, 0);
      return copy;
    });
  },

  // Each picture and sound of the start-up is loaded in a task of its own (velto.inTurn).
  velto_img_load: veltoImgLoad,
  velto_img_load__deps: veltoImgLoadDeps,
  IMG_Load__deps: ['velto_img_load', '$velto'],
  IMG_Load: function(filename) {
    return velto.inTurn(function() { return _velto_img_load(filename); });
  },
  velto_load_wav: veltoLoadWav,
  velto_load_wav__deps: veltoLoadWavDeps,
  Mix_LoadWAV_RW__deps: ['velto_load_wav', '$velto'],
  Mix_LoadWAV_RW: function(rwops, freesrc) {
    return velto.inTurn(function() { return _velto_load_wav(rwops, freesrc); });
  },

  // The browser's SDL makes the caption the page's title; the page keeps its
  // own name and icon (index.html).
  SDL_WM_SetCaption: function(title, icon) {},

  // The browser's SDL_RWFromFile opens nothing until the file is read and
  // sets no error; the error says what the page found wrong with the file
  // (load.js), for the game's message when it cannot load it.
  SDL_RWFromFile__deps: ['$SDL', '$Browser'],
  SDL_RWFromFile: function(_name, mode) {
    var id = SDL.rwops.length;
    var name = UTF8ToString(_name);
    SDL.rwops.push({ filename: name, mimetype: Browser.getMimetype(name) });
    var late = Module['veltoLate'] && Module['veltoLate'][name];
    var problem = veltoFileProblems[name] || (FS.analyzePath(name).exists || late ? '' : "Couldn't open " + name);
    if (problem) {
      if (SDL.errorMessage) _free(SDL.errorMessage);
      SDL.errorMessage = allocateUTF8(problem);
    }
    return id;
  },

  // The music comes after the first frame (page.js): loaded, it is a sound
  // whose decoding has not finished, which the browser's SDL_mixer already
  // knows how to play once it has (a sound decodes after it is loaded). A
  // track found missing before the start is refused, with the error of
  // SDL_RWFromFile; one that cannot be decoded stays silent, as it does
  // when it comes with the rest.
  velto_load_music: veltoLoadMusic,
  velto_load_music__deps: veltoLoadMusicDeps,
  Mix_LoadMUS__deps: ['velto_load_music', 'SDL_RWFromFile', 'SDL_FreeRW', '$SDL'],
  Mix_LoadMUS: function(filename) {
    var name = UTF8ToString(filename);
    var late = Module['veltoLate'] && Module['veltoLate'][name];
    if (!late) {
      velto.direct = true;
      try {
        return _velto_load_music(filename);
      } finally {
        velto.direct = false;
      }
    }
    _SDL_FreeRW(_SDL_RWFromFile(filename, 0));
    if (veltoFileProblems[name] || !SDL.webAudioAvailable()) return 0;
    var webAudio = { onDecodeComplete: [] };
    late.bytes.then(function(buffer) {
      SDL.audioContext['decodeAudioData'](buffer, function(data) {
        webAudio.decodedBuffer = data;
        var waiting = webAudio.onDecodeComplete;
        webAudio.onDecodeComplete = undefined;
        waiting.forEach(function(play) { play(); });
      }, function() {});
    }, function() {});
    SDL.audios.push({ source: name, audio: undefined, webAudio: webAudio });
    return SDL.audios.length - 1;
  },

  // Drawing on the canvas shows at once, so this only counts the frames the
  // game finishes, for the page's tests and benchmark.
  SDL_UpdateRect__deps: ['$velto'],
  SDL_UpdateRect: function(surf, x, y, w, h) {
    if (velto.frames++ === 0) velto.firstFrame = performance.now();
  },
});
