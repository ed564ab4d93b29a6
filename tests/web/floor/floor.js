// The benchmark's floor: a bare page that redraws a canvas of the game's size
// 25 times a second (a fill and 96 cell-sized squares), with nothing else.
'use strict';
(function() {
  var canvas = document.getElementById('canvas');
  var ctx = canvas.getContext('2d');
  var scale = Math.max(1, Math.floor(Math.min(window.innerWidth / 195, window.innerHeight / 515)));
  document.documentElement.style.setProperty('--scale', String(scale));
  var frame = 0;
  window.floorFrames = 0;
  setInterval(function() {
    frame = (frame + 1) % 256;
    ctx.fillStyle = 'rgb(' + frame + ',40,80)';
    ctx.fillRect(0, 0, 195, 515);
    for (var row = 0; row < 16; ++row) {
      for (var col = 0; col < 6; ++col) {
        ctx.fillStyle = 'rgb(' + ((col * 40 + frame) % 256) + ',' + (row * 16) + ',160)';
        ctx.fillRect(32 * col + 1, 32 * row + 1, 30, 30);
      }
    }
    window.floorFrames++;
  }, 40);
})();
