// The page's first audio context takes the browser 30 to 130 ms to open
// (Chromium starts its audio output then; later ones take 3 ms). Opened here,
// a script ahead of the stylesheet, it runs while the stylesheet is still on
// its way, before the page's first paint, and holds up no frame and no tap
// later; the game's SDL_mixer takes it (page.js, sdl-web.js).
'use strict';
var veltoAudio = (function() {
  var Audio = window.AudioContext || window.webkitAudioContext;
  return Audio ? new Audio() : null;
})();
