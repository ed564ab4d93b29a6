// Before the game starts: its files (veltoFiles, from the page's files.js;
// page.js has already asked for them) are put where it opens them
// (veltoDataDir). A picture goes through the browser's decoder (the
// browser's IMG_Load reads only pictures decoded in advance). The effects
// travel as Ogg Opus (wav/NAME.opus, made at build time from the game's
// WAVs) and are put in place under the WAV's name, which the game opens;
// Web Audio decodes either. The music comes after the first frame
// (veltoLateFiles): before the start the page only asks whether it is there.
// A file that is missing, or a picture or effect that cannot be read, is
// left out, so the game meets the missing file the way it does on the
// desktop and gives its own message; SDL_GetError then says what was wrong.
var veltoFileProblems = {};

// The file name the game opens for a file of the site.
function veltoPath(name) { return veltoDataDir + name.replace(/\.opus$/, '.wav'); }

// A RIFF WAVE file of PCM samples with a format and a data chunk: what
// SDL_mixer plays. The browser's decoder would fail later and silently.
function veltoWavProblem(bytes) {
  var text = function(at) { return String.fromCharCode(bytes[at], bytes[at + 1], bytes[at + 2], bytes[at + 3]); };
  var u32 = function(at) { return (bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | bytes[at + 3] << 24) >>> 0; };
  if (bytes.length < 12 || text(0) !== 'RIFF' || text(8) !== 'WAVE') return 'Unrecognized audio format';
  var format = false, data = false;
  for (var at = 12; at + 8 <= bytes.length; at += 8 + u32(at + 4) + (u32(at + 4) & 1)) {
    if (text(at) === 'fmt ') format = u32(at + 4) >= 16 && at + 24 <= bytes.length && (bytes[at + 8] | bytes[at + 9] << 8) === 1;
    if (text(at) === 'data') data = at + 8 + u32(at + 4) <= bytes.length;
  }
  if (!format) return 'Unknown WAVE data format';
  if (!data) return 'Truncated or missing WAVE data';
  return '';
}

// An Ogg stream whose first page holds an Opus header, followed by the
// comment page and at least one page of sound: what the page's effects are.
function veltoOpusProblem(bytes) {
  var text = function(at, n) { return String.fromCharCode.apply(null, bytes.subarray(at, at + n)); };
  if (bytes.length < 36 || text(0, 4) !== 'OggS' || text(28, 8) !== 'OpusHead') return 'Unrecognized audio format';
  var pages = 0;
  for (var at = bytes.indexOf(0x4f); at >= 0 && pages < 3; at = bytes.indexOf(0x4f, at + 1))
    if (text(at, 4) === 'OggS') ++pages;
  return pages < 3 ? 'Truncated Opus data' : '';
}

Module['preRun'] = [].concat(Module['preRun'] || [], [function() {
  addRunDependency('velto-files');
  var dirs = {};
  var fetched = Module['veltoFetches'] || {};
  var late = Module['veltoLate'] || {};
  var all = veltoFiles.map(function(name) {
    var path = veltoPath(name);
    var dir = path.substring(0, path.lastIndexOf('/'));
    if (!dirs[dir]) { FS.mkdirTree(dir); dirs[dir] = true; }
    if (late[path]) {
      return late[path].there.then(function(problem) { if (problem) veltoFileProblems[path] = problem; });
    }
    var response = fetched[name] || fetch(name);
    return response.then(function(r) {
      if (!r.ok) throw new Error('HTTP ' + r.status);
      return r.arrayBuffer();
    }).then(function(buffer) {
      var bytes = new Uint8Array(buffer);
      var problem = /\.wav$/.test(name) ? veltoWavProblem(bytes) : /\.opus$/.test(name) ? veltoOpusProblem(bytes) : '';
      if (problem) { veltoFileProblems[path] = problem; return; }
      if (!/\.png$/.test(name)) { FS.writeFile(path, bytes); return; }
      FS.createPreloadedFile(dir, path.substring(dir.length + 1), bytes, true, false, null, function() {
        veltoFileProblems[path] = 'Unsupported image format';
      }, false, false);
    }, function() {
      veltoFileProblems[path] = "Couldn't open " + path;
    });
  });
  Promise.all(all).then(function() { removeRunDependency('velto-files'); });
}]);
