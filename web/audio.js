// The page's first audio context takes the browser about 50 ms to open
// (Chromium starts its audio output then; later ones take 3 ms). Opened here,
// ahead of the page's first paint (a script in the head), it holds up no
// frame and no tap later; the game's SDL_mixer takes it (page.js, sdl-web.js).
'use strict';
var veltoAudio = (function() {
  var Audio = window.AudioContext || window.webkitAudioContext;
  return Audio ? new Audio() : null;
})();
