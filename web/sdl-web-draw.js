// How a frame reaches the canvas. The game redraws its whole window after
// every tick, as it does on the desktop; on the page each of its hundred-odd
// blits is a drawImage, and a canvas that was drawn on is composited again
// whole. Here the blits and fills to the screen are written down instead, and
// when the frame is done (SDL_UpdateRect) only what differs from the last
// frame is drawn: the places where the two frames' lists differ, clipped to
// those places, with every call of this frame that touches them, in order.
// A frame that changes nothing leaves the canvas alone. Linked after
// sdl-web.js, whose SDL_UpdateRect (the frame count) it calls on.
var veltoFrameCounted = LibraryManager.library.SDL_UpdateRect;
var veltoFrameCountedDeps = LibraryManager.library.SDL_UpdateRect__deps;

mergeInto(LibraryManager.library, {
  $veltoDraw__deps: ['$SDL', '$velto'],
  $veltoDraw: {
    real: null,      // the screen's own 2D context
    list: [],        // this frame's calls so far
    last: null,      // the last frame's calls, which the canvas shows; null: unknown

    // The first frame is drawn as it comes; from then on the screen's
    // context is one that writes down the two calls SDL draws the screen
    // with, and hands anything else (a lock reads the pixels) to the real
    // context once what was written down is drawn.
    take: function() {
      var data = SDL.surfaces[SDL.screen];
      if (!data || veltoDraw.real) return;
      var real = veltoDraw.real = data.ctx;
      var fill = real.fillStyle;
      var recorder = {
        globalAlpha: 1,
        save: function() {},
        restore: function() {},
        drawImage: function(image, sx, sy, sw, sh, dx, dy, dw, dh) {
          veltoDraw.list.push({ image: image, alpha: recorder.globalAlpha, sx: sx, sy: sy, sw: sw, sh: sh,
                                x: dx, y: dy, w: dw, h: dh });
        },
        fillRect: function(x, y, w, h) {
          veltoDraw.list.push({ fill: recorder.fillStyle, x: x, y: y, w: w, h: h });
        },
      };
      recorder.fillStyle = fill;
      recorder.canvas = real.canvas;
      data.ctx = new Proxy(recorder, {
        get: function(target, name) {
          if (name in target) return target[name];
          veltoDraw.drawAll();
          var value = real[name];
          return typeof value === 'function' ? value.bind(real) : value;
        },
        set: function(target, name, value) {
          if (name in target) target[name] = value;
          else { veltoDraw.drawAll(); real[name] = value; }
          return true;
        },
      });
      // A picture drawn on later than this would make an unchanged call show
      // something new; the game draws on its pictures only before its first frame.
      var blit = SDL.blitSurface;
      SDL.blitSurface = function(src, srcrect, dst, dstrect, scale) {
        if (dst !== SDL.screen) veltoDraw.last = null;
        return blit(src, srcrect, dst, dstrect, scale);
      };
    },

    same: function(a, b) {
      return a.image === b.image && a.fill === b.fill && a.alpha === b.alpha && a.x === b.x && a.y === b.y &&
             a.w === b.w && a.h === b.h && a.sx === b.sx && a.sy === b.sy && a.sw === b.sw && a.sh === b.sh;
    },

    paint: function(ctx, c) {
      if (c.image) {
        ctx.globalAlpha = c.alpha;
        ctx.drawImage(c.image, c.sx, c.sy, c.sw, c.sh, c.x, c.y, c.w, c.h);
      } else {
        ctx.fillStyle = c.fill;
        ctx.fillRect(c.x, c.y, c.w, c.h);
      }
    },

    // Something reads or changes the canvas another way: what was written down is drawn as it is.
    drawAll: function() {
      var list = veltoDraw.list, real = veltoDraw.real;
      real.save();
      for (var i = 0; i < list.length; ++i) veltoDraw.paint(real, list[i]);
      real.restore();
      veltoDraw.list = [];
      veltoDraw.last = null;
    },

    // The banners the game draws from its sprite sheet (front/render.h's
    // sprite_rects) on the paused and game-over screens, by their place in the sheet.
    banners: [{ screen: 'over', sx: 0, sy: 192, sw: 192, sh: 64 }, { screen: 'paused', sx: 32, sy: 96, sw: 128, sh: 32 }],
    banner: function(list) {
      for (var i = list.length - 1; i >= 0; --i) {
        var c = list[i];
        if (!c.image || c.image.width !== 256) continue;
        for (var j = 0; j < veltoDraw.banners.length; ++j) {
          var b = veltoDraw.banners[j];
          if (c.sx === b.sx && c.sy === b.sy && c.sw === b.sw && c.sh === b.sh) return b.screen;
        }
      }
      return '';
    },

    // The frame is done: draw where it differs from the last one.
    show: function() {
      if (!veltoDraw.real) { veltoDraw.take(); velto.frameShows(''); return; }
      var list = veltoDraw.list, last = veltoDraw.last, real = veltoDraw.real;
      velto.frameShows(veltoDraw.banner(list));
      veltoDraw.list = [];
      veltoDraw.last = list;
      var changed = [];
      if (!last) {
        changed.push({ x: 0, y: 0, w: real.canvas.width, h: real.canvas.height });
      } else {
        for (var i = 0; i < Math.max(list.length, last.length); ++i) {
          var a = list[i], b = last[i];
          if (a && b && veltoDraw.same(a, b)) continue;
          if (a) changed.push(a);
          if (b) changed.push(b);
        }
      }
      if (changed.length === 0) return;
      real.save();
      real.beginPath();
      changed.forEach(function(r) { real.rect(r.x, r.y, r.w, r.h); });
      real.clip();
      for (var j = 0; j < list.length; ++j) {
        var c = list[j];
        for (var k = 0; k < changed.length; ++k) {
          var r = changed[k];
          if (c.x < r.x + r.w && r.x < c.x + c.w && c.y < r.y + r.h && r.y < c.y + c.h) {
            veltoDraw.paint(real, c);
            break;
          }
        }
      }
      real.restore();
    },
  },

  velto_frame_counted: veltoFrameCounted,
  velto_frame_counted__deps: veltoFrameCountedDeps,

  SDL_UpdateRect__deps: ['$veltoDraw', 'velto_frame_counted'],
  SDL_UpdateRect: function(surf, x, y, w, h) {
    veltoDraw.show();
    _velto_frame_counted(surf, x, y, w, h);
  },
});
