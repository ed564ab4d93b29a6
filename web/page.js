// The page around the game: the emscripten Module's settings (kept in a file
// of their own, for the page's Content-Security-Policy allows no inline
// script), the whole-number scaling, the start note that unlocks sound, and
// the note that says why the game has ended.
'use strict';

var Module = (function() {
  var canvas = document.getElementById('canvas');
  var start = document.getElementById('start');
  var message = document.getElementById('message');
  var lastError = '';

  // The largest whole number that fits the window, at least 1: crisp pixels, and the pointer still maps to cells.
  function fit() {
    var scale = Math.max(1, Math.floor(Math.min(window.innerWidth / 195, window.innerHeight / 515)));
    document.documentElement.style.setProperty('--scale', String(scale));
  }
  fit();
  window.addEventListener('resize', fit);

  function say(lines, detail) {
    message.replaceChildren();
    lines.forEach(function(text) {
      var p = document.createElement('p');
      p.textContent = text;
      message.appendChild(p);
    });
    if (detail) {
      var d = document.createElement('p');
      d.className = 'detail';
      d.textContent = detail;
      message.insertBefore(d, message.lastChild);
    }
    start.hidden = true;
    message.hidden = false;
  }

  // Browsers play sound only after a gesture: the first click or key starts
  // it and goes no further, so it does not also act in the game.
  function begin(event) {
    if (start.hidden) return;
    event.preventDefault();
    event.stopImmediatePropagation();
    start.hidden = true;
    Module.gestured = true;
    if (Module.velto) Module.velto.resumeAudio();
    window.removeEventListener('keydown', begin, true);
    window.removeEventListener('mousedown', begin, true);
  }
  window.addEventListener('keydown', begin, true);
  window.addEventListener('mousedown', begin, true);

  function ended(status) {
    document.body.classList.add('ended');
    if (status === 0) say(['The game has ended.', 'Reload the page to play again.']);
    else say(['velto could not go on.', 'Reload the page to try again.'], lastError);
  }

  return {
    canvas: canvas,
    print: function(text) { console.log(text); },
    printErr: function(text) { lastError = text; console.warn(text); },
    // The game has ended: Escape, or a failure with its message (sdl-web.js).
    onEnd: ended,
    onAbort: function(what) {
      lastError = String(what);
      if (Module.velto) Module.velto.end(-1);
      ended(-1);
    },
    // The effects and music are decoded by Web Audio from the files themselves (load.js).
    noAudioDecoding: true,
  };
})();
