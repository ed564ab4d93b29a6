// The page around the game: the emscripten Module's settings (kept in a file
// of their own, for the page's Content-Security-Policy allows no inline
// script), the picture's size and place on whole device pixels, the controls
// for touch screens, the sound's unlock, the offline copy (sw.js) and the
// notes that say why the game has ended or cannot start. web/README.md says
// what each browser does that this answers.
'use strict';

var Module = (function() {
  var W = 195, H = 515;            // the game's window, in game pixels
  var GAP = 12, EDGE = 8;          // CSS pixels between the picture and the controls, and around them
  var root = document.documentElement;
  var canvas = document.getElementById('canvas');
  var controls = document.getElementById('controls');
  var message = document.getElementById('message');
  var coarse = window.matchMedia('(any-pointer: coarse)');

  var fromDisk = location.protocol === 'file:';
  var overlay = document.getElementById('touch-help');
  var loading = document.getElementById('loading');
  var bar = loading.querySelector('progress');
  var buttons = {};
  Array.prototype.forEach.call(controls.querySelectorAll('button[data-key]'), function(b) { buttons[b.id] = b; });
  var screen = 'title';            // the game's screen, as sdl-web.js tells it
  var musicVolume = 64;            // the music's volume, as sdl-web.js tells it
  var musicBefore = 64;            // and before Music off, for Music on
  var touched = false;
  var lastError = '';
  var reason = '';

  // The controls show where a pointer is coarse (a finger) or the screen takes
  // touches, from the first frame on, or else once a touch has been seen; a
  // desktop with a mouse and keyboard has the keys themselves.
  function controlsShown() { return coarse.matches || navigator.maxTouchPoints > 0 || touched; }

  // The picture is k device pixels per game pixel, the largest whole k that
  // fits beside or below the controls, and starts on a whole device pixel, so
  // that every game pixel is k x k device pixels; where not even k = 1 fits,
  // it is shrunk to fit. The controls go where they leave the larger k.
  function fit() {
    var ratio = window.devicePixelRatio || 1;
    var w = root.clientWidth, h = root.clientHeight;
    var shown = controlsShown();
    root.dataset.controls = shown ? 'shown' : 'hidden';
    controls.hidden = !shown;
    var best = null;
    var consider = function(side, cw, ch, columns) {
      var freeW = shown && side ? w - cw - GAP - EDGE : w;
      var freeH = shown && !side ? h - ch - GAP - EDGE : h;
      var k = Math.min(freeW * ratio / W, freeH * ratio / H);
      if (k >= 1) k = Math.floor(k);
      if ((side && ch > h) || k < 0) k = 0;  // a column taller than the window, or no room
      if (!best || k > best.k || (k === best.k && side && w > h))
        best = { k: k, side: side, cw: cw, ch: ch, columns: columns };
    };
    var measure = function(side, columns, width) {
      controls.style.gridTemplateColumns = columns;
      controls.style.width = width + 'px';
      consider(side, controls.offsetWidth, controls.offsetHeight, columns);
    };
    if (shown) {
      measure(false, 'repeat(3, minmax(0, 1fr))', Math.max(0, Math.min(w - 2 * EDGE, 336)));
      measure(true, '1fr', 120);
      measure(true, '1fr 1fr', 232);
      controls.style.gridTemplateColumns = best.columns;
      controls.style.width = best.cw + 'px';
    } else {
      consider(false, 0, 0, '');
    }
    // No room for the controls and any picture at all: the picture takes the window.
    if (best.k <= 0) best = { k: Math.min(w * ratio / W, h * ratio / H), side: false, cw: best.cw, ch: 0, columns: best.columns };
    var k = best.k;
    // Places in device pixels, turned into CSS pixels at the end.
    var pw = W * k, ph = H * k;
    var totalW = shown && best.side ? pw + (GAP + best.cw) * ratio : pw;
    var totalH = shown && !best.side ? ph + (GAP + best.ch) * ratio : ph;
    var left = onWholePixel(Math.max(0, Math.round((w * ratio - totalW) / 2)), ratio);
    var top = onWholePixel(Math.max(0, Math.round((h * ratio - totalH) / 2)), ratio);
    canvas.style.left = left / ratio + 'px';
    canvas.style.top = top / ratio + 'px';
    canvas.style.transform = 'scale(' + k / ratio + ')';
    // The touch player's notes lie over the picture, at twice its size scaled by half.
    overlay.style.left = canvas.style.left;
    overlay.style.top = canvas.style.top;
    overlay.style.transform = 'scale(' + k / ratio / 2 + ')';
    showOverlay();
    message.style.left = (left + pw / 2) / ratio + 'px';
    message.style.top = (top + ph / 2) / ratio + 'px';
    message.style.width = Math.min(w, 0.9 * pw / ratio) + 'px';
    if (shown && best.side) {
      controls.style.left = (left + pw) / ratio + GAP + 'px';
      controls.style.top = Math.max(0, (top + ph / 2) / ratio - best.ch / 2) + 'px';
    } else if (shown) {
      controls.style.left = (w - best.cw) / 2 + 'px';
      controls.style.top = (top + ph) / ratio + GAP + 'px';
    }
    root.dataset.scale = String(k >= 1 ? k : Math.floor(k * 1000) / 1000);
  }

  // Engines keep places in fractions of a CSS pixel (Chromium 1/64, Firefox
  // 1/60); a device pixel at a ratio like 1.25 or 2.625 is not always one of
  // them, and a picture set a hair off it is drawn a row short. The nearest
  // device pixel that both keep exactly is taken instead.
  function onWholePixel(at, ratio) {
    for (var step = 0; step < 64; ++step) {
      for (var sign = -1; sign <= 1; sign += 2) {
        var d = at + sign * step;
        if (d >= 0 && exact(d * 64 / ratio) && exact(d * 60 / ratio)) return d;
      }
    }
    return at;
  }
  // Within a thousandth: zoomed, Chromium's ratio is a float's (1.100000023841858 at 110 %).
  function exact(x) { return Math.abs(x - Math.round(x)) < 1e-3; }

  // Browser zoom and a move to another screen change the ratio, at times with
  // no resize: a query for the present ratio says when it stops matching.
  function watchRatio() {
    var query = window.matchMedia('(resolution: ' + (window.devicePixelRatio || 1) + 'dppx)');
    var changed = function() {
      query.removeEventListener('change', changed);
      fit();
      watchRatio();
    };
    query.addEventListener('change', changed);
  }
  fit();
  watchRatio();
  window.addEventListener('resize', fit);
  coarse.addEventListener('change', fit);
  window.addEventListener('touchstart', function() {
    if (touched) return;
    touched = true;
    fit();
  }, { capture: true, passive: true });
  // A long press opens no menu, on the picture or beside it.
  document.getElementById('stage').addEventListener('contextmenu', function(event) { event.preventDefault(); });

  // Where the controls show, the title and game-over screens speak to a
  // finger (the pictures speak to a keyboard): notes over the picture, in
  // its place, while the game shows them.
  function showOverlay() {
    var shown = controlsShown() && (screen === 'title' || screen === 'over') &&
                !document.body.classList.contains('ended');
    overlay.hidden = !shown;
    overlay.dataset.screen = shown ? screen : '';
  }

  // Each control sends the game its key, as a key press would; the button
  // takes no focus, so Space and Enter stay the game's. Music on puts the
  // music back where it was before Music off. Quake and New game in a game
  // under way ask for a second tap within 2 s, so that one stray tap does
  // not spend the one earthquake or end the game.
  var ARM_MS = 2000;
  var armed = null, disarm = 0;
  function guarded(button) {
    return button === buttons.quake ? screen === 'running' :
           button === buttons['new-game'] && (screen === 'running' || screen === 'paused');
  }
  function label() {
    buttons.pause.textContent = screen === 'paused' ? 'Resume' : 'Pause';
    buttons['music-off'].textContent = musicVolume > 0 ? 'Music off' : 'Music on';
    buttons.quake.textContent = armed === buttons.quake ? 'Tap again: quake' : 'Quake';
    buttons['new-game'].textContent = armed === buttons['new-game'] ? 'Tap again: new game' : 'New game';
    Object.keys(buttons).forEach(function(id) { buttons[id].dataset.armed = armed === buttons[id] ? 'yes' : 'no'; });
  }
  function arm(button) {
    clearTimeout(disarm);
    armed = button;
    if (button) disarm = setTimeout(function() { armed = null; label(); }, ARM_MS);
    label();
  }
  Object.keys(buttons).forEach(function(id) {
    var button = buttons[id];
    button.addEventListener('mousedown', function(event) { event.preventDefault(); });
    button.addEventListener('click', function() {
      button.blur();
      var velto = Module.velto;
      if (!velto) return;
      if (guarded(button) && armed !== button) { arm(button); return; }
      arm(null);
      if (button === buttons['music-off'] && musicVolume === 0) velto.setMusicVolume(musicBefore);
      else velto.press(button.dataset.key);
    });
  });

  // Put away (another tab or app in front, the screen locked), a running
  // game pauses and every sound stops; back, it stays paused until the
  // player resumes it, and its sound goes on.
  function putAway() {
    if (!Module.velto) return;
    if (screen === 'running') Module.velto.press('p');
    Module.velto.suspendAudio();
  }
  document.addEventListener('visibilitychange', function() {
    if (document.hidden) putAway();
    else if (Module.velto && Module.gestured) Module.velto.resumeAudio();
  });
  window.addEventListener('pagehide', putAway);

  // The game's screen or the music's volume changed (sdl-web.js); the first
  // call comes with the first frame, which ends the loading bar.
  function onScreen(now, volume) {
    if (loading) { loading.remove(); loading = null; fetchLate(); }
    if (now !== screen && armed) arm(null);
    screen = now;
    if (volume === 0 && musicVolume > 0) musicBefore = musicVolume;
    musicVolume = volume;
    label();
    showOverlay();
  }

  // Browsers play sound only after a gesture (a key, a click, the end of a
  // tap): each one resumes the audio until it runs, and goes on to the game.
  var gestures = ['keydown', 'mousedown', 'pointerup', 'touchend', 'click'];
  function unlock() {
    Module.gestured = true;
    if (!Module.velto) return;
    Module.velto.resumeAudio();
    if (Module.velto.audioState() !== 'running') return;
    gestures.forEach(function(type) { window.removeEventListener(type, unlock, true); });
  }
  gestures.forEach(function(type) { window.addEventListener(type, unlock, true); });

  function say(why, lines, detail) {
    reason = why;
    message.replaceChildren();
    lines.forEach(function(line) {
      var p = document.createElement('p');
      [].concat(line).forEach(function(part, i) {
        var piece = document.createElement(i % 2 ? 'code' : 'span');
        piece.textContent = part;
        p.appendChild(piece);
      });
      message.appendChild(p);
    });
    if (detail) {
      var d = document.createElement('p');
      d.className = 'detail';
      d.textContent = detail;
      message.insertBefore(d, message.lastChild);
    }
    message.dataset.reason = why;
    message.hidden = false;
  }

  function ended(status) {
    document.body.classList.add('ended');
    if (loading) { loading.remove(); loading = null; }
    overlay.hidden = true;
    if (reason === 'file') return;
    if (status === 0) say('ended', ['The game has ended.', 'Reload the page to play again.']);
    else say('failed', ['velto could not go on.', 'Reload the page to try again.'], lastError);
  }

  // Opened from disk, an engine that lets no page read files from disk
  // (Chromium, WebKit) refuses the game's files: the page says why and how.
  function fromDiskRefused() {
    if (loading) { loading.remove(); loading = null; }
    say('file', ['This browser does not let a page opened from disk read its own files, so velto cannot start here.',
                 ['To play, serve the folder: in the unpacked folder run ', 'python3 -m http.server --bind 127.0.0.1 8000',
                  ' and open ', 'http://127.0.0.1:8000/', '.'],
                 'Firefox plays it from disk as it is. HOW-TO-PLAY.txt beside index.html says the same.']);
  }

  // The game's files are asked for at once, with the script and the wasm
  // (a refusal is load.js's to report, when it takes the answer), all but
  // the music: over a slow line its half a megabyte would hold the first
  // frame back. Before the start the page only asks whether the music is
  // there (HEAD), so that a missing track still gives the game's message;
  // its bytes are asked for once the first frame is drawn, and it plays
  // from then (sdl-web.js). Opened from disk, where nothing is slow, it comes
  // with the rest.
  var fetches = {}, late = {}, arrived = 0;
  var lateNames = fromDisk ? [] : veltoLateFiles;
  function came() { if (loading) bar.value = ++arrived / (veltoFiles.length + 1); }
  function askForFiles() {
    veltoFiles.forEach(function(name) {
      if (lateNames.indexOf(name) >= 0) {
        var bytes = {};
        bytes.promise = new Promise(function(resolve, reject) { bytes.resolve = resolve; bytes.reject = reject; });
        bytes.promise.catch(function() {});
        late[veltoDataDir + name] = {
          there: fetch(name, { method: 'HEAD' }).then(function(r) {
            came();
            return r.ok ? '' : "Couldn't open " + veltoDataDir + name;
          }, function() { return "Couldn't open " + veltoDataDir + name; }),
          bytes: bytes.promise,
          fetch: function() {
            // A track found missing before the start is not asked for again.
            this.there.then(function(problem) { return problem ? Promise.reject(new Error(problem)) : fetch(name); }).then(function(r) {
              if (!r.ok) throw new Error('HTTP ' + r.status);
              return r.arrayBuffer();
            }).then(bytes.resolve, bytes.reject);
          },
        };
        return;
      }
      var answer = fetches[name] = fetch(name);
      answer.then(came, function() {});
    });
  }

  // The game starts once the loading bar has been painted (the frame after
  // this script; a hidden page starts at once): its pictures and sounds
  // would otherwise share the line with the page's own files and hold the
  // loading bar back. Its script and wasm are on their way already (the
  // preloads after this script in index.html; the wasm is compiled as it
  // arrives). Opened from disk, the game is not started where the engine
  // refuses the page its own files: the page has said why, and nothing
  // else reaches the console.
  var started = false;
  function startGame() {
    if (started) return;
    started = true;
    askForFiles();
    var script = document.createElement('script');
    script.src = 'velto.js';
    document.body.appendChild(script);
  }
  function afterFirstPaint() {
    if (document.hidden) { startGame(); return; }
    document.addEventListener('visibilitychange', startGame, { once: true });
    requestAnimationFrame(function() { setTimeout(startGame, 0); });
    // A page shown but not drawn yet (a new window the engine has not put up) starts all the same.
    setTimeout(startGame, 250);
  }
  if (fromDisk) fetch('files.js').then(afterFirstPaint, fromDiskRefused);
  else afterFirstPaint();
  function fetchLate() {
    Object.keys(late).forEach(function(path) { late[path].fetch(); });
  }

  // After one visit the page plays offline. The copy is made once the game
  // runs, so that its requests neither slow the start nor miss the browser's
  // cache. A new release is fetched whole in the background; it takes over at
  // once while the page is untouched and the only one open (sw.js checks
  // that), else at the next visit.
  function keepOffline() {
    if (!('serviceWorker' in navigator) || fromDisk) return;
    var hadController = !!navigator.serviceWorker.controller;
    navigator.serviceWorker.addEventListener('controllerchange', function() {
      if (hadController && !Module.gestured) location.reload();
    });
    // The browser may have begun fetching a new release on its own by now.
    var follow = function(coming) {
      if (!coming) return;
      var installed = function() {
        if (coming.state === 'installed' && hadController && !Module.gestured) coming.postMessage('take-over');
      };
      coming.addEventListener('statechange', installed);
      installed();
    };
    navigator.serviceWorker.register('sw.js').then(function(registration) {
      follow(registration.waiting || registration.installing);
      registration.addEventListener('updatefound', function() { follow(registration.installing); });
    }, function(error) { console.warn('No offline copy: ' + error); });
  }

  return {
    canvas: canvas,
    print: function(text) { console.log(text); },
    printErr: function(text) { lastError = text; console.warn(text); },
    // The game has ended: Escape, or a failure with its message (sdl-web.js).
    onEnd: ended,
    onScreen: onScreen,
    veltoFetches: fetches,
    audioContext: window.veltoAudio || null,
    veltoLate: late,
    onAbort: function(what) {
      lastError = String(what);
      if (Module.velto) Module.velto.end();
      ended(-1);
    },
    // The effects and music are decoded by Web Audio from the files themselves (load.js).
    noAudioDecoding: true,
    postRun: [keepOffline],
  };
})();
