// The Flash window's page: runs one SWF movie in the SWF player and tells the program what it does,
// as console lines "halvio-flash:" + JSON ({"event": ..., ...}):
//   metadata  the movie's header was read (width, height, frameRate, numFrames)
//   shown     the movie is loaded and its first frame is on the screen
//   stopped   the movie stopped after it had played: its main timeline stopped ("by":
//             "timeline"), or the player itself stopped, paused or failed ("by": "player")
//   warm      the player's module is compiled (the page was opened with #warm)
//   failed    the movie could not be loaded (the player shows why)
// The program starts a movie with halvioFlash.play(url) and asks halvioFlash.state(): whether the
// player runs, and whether the movie's main timeline still plays (null when that cannot be told).
(function () {
    'use strict';

    function report(event, values) {
        var message = { event: event };
        for (var key in values || {}) message[key] = values[key];
        console.log('halvio-flash:' + JSON.stringify(message));
    }

    window.RufflePlayer = window.RufflePlayer || {};
    window.RufflePlayer.config = {
        // Starts by itself and with sound: there is no one to click.
        autoplay: 'on',
        unmuteOverlay: 'hidden',
        splashScreen: false,
        // No menu for the user; the movie's own menu state is still built (mainTimelinePlays).
        contextMenu: 'off',
        menu: true,
        showSwfDownload: false,
        warnOnUnsupportedContent: false,
        // The whole movie, centred, bars where the window's shape differs from the stage's.
        letterbox: 'on',
        scale: 'showAll',
        allowFullscreen: false,
        // A lecture movie reaches nothing outside its own folder.
        allowNetworking: 'none',
        openUrlMode: 'deny',
        allowScriptAccess: false,
        upgradeToHttps: false,
        polyfills: false,
        logLevel: 'error'
    };

    // This engine's fetch() refuses our scheme, and the player fetches its module and the movie:
    // requests for this page's own origin go over XMLHttpRequest, which serves it.
    var nativeFetch = window.fetch.bind(window);
    window.fetch = function (input, init) {
        var request;
        try {
            request = new Request(input, init);
        } catch (error) {
            return nativeFetch(input, init);
        }
        if (new URL(request.url).origin !== location.origin) return nativeFetch(input, init);
        if (request.method !== 'GET') return Promise.reject(new TypeError('Only GET is served: ' + request.url));
        return new Promise(function (resolve, reject) {
            var xhr = new XMLHttpRequest();
            xhr.open('GET', request.url);
            xhr.responseType = 'arraybuffer';
            xhr.onload = function () {
                var type = xhr.getResponseHeader('Content-Type') || 'application/octet-stream';
                resolve(new Response(xhr.response, {
                    status: xhr.status >= 200 && xhr.status < 600 ? xhr.status : 200,
                    headers: { 'Content-Type': type, 'Content-Length': String(xhr.response.byteLength) }
                }));
            };
            xhr.onerror = function () { reject(new TypeError('Failed to fetch ' + request.url)); };
            xhr.onabort = xhr.onerror;
            if (request.signal) request.signal.addEventListener('abort', function () { xhr.abort(); });
            xhr.send();
        });
    };

    // A movie of one empty frame: loading it makes the player fetch and compile its module.
    var BLANK_MOVIE = [70, 87, 83, 8, 25, 0, 0, 0, 48, 10, 0, 160, 0, 1, 1, 0, 67, 2, 0, 0, 0, 64, 0, 0, 0];

    // Whether a movie's main timeline plays (it stopped at its end, or loops) is known only inside the
    // player: its isPlaying is the player's own play/pause. The player shows it as the check of the
    // "Play" entry of the context menu it builds for a movie of several frames, so that menu's
    // entries are asked for (never shown). The player's instance is reached when the player builds
    // it: the builder is wrapped as the player's code module is registered.
    var inners = new WeakMap();  // player element -> the player's inner state, which holds the instance

    function wrapBuilder(exports) {
        var builder = exports && exports.RuffleInstanceBuilder;
        if (!builder || !builder.prototype || builder.prototype.halvioWrapped) return;
        var build = builder.prototype.build;
        builder.prototype.build = function (container, inner) {
            var root = container && container.getRootNode ? container.getRootNode() : null;
            if (root && root.host && inner) inners.set(root.host, inner);
            return build.apply(this, arguments);
        };
        builder.prototype.halvioWrapped = true;
    }

    function watchModules() {
        var chunks = self.webpackChunkruffle_selfhosted;
        if (!chunks || chunks.halvioWatched) return;
        var push = chunks.push;
        chunks.push = function (chunk) {
            var modules = chunk && chunk[1];
            Object.keys(modules || {}).forEach(function (id) {
                var factory = modules[id];
                modules[id] = function (module) {
                    var result = factory.apply(this, arguments);
                    try { wrapBuilder(module.exports); } catch (error) { }
                    return result;
                };
            });
            return push.apply(this, arguments);
        };
        chunks.halvioWatched = true;
    }

    function mainTimelinePlays(player) {
        var inner = inners.get(player);
        var instance = inner && inner.instance;
        if (!instance || typeof instance.prepare_context_menu !== 'function') return null;
        var items;
        try {
            items = instance.prepare_context_menu() || [];
            if (typeof instance.clear_custom_menu_items === 'function') instance.clear_custom_menu_items();
        } catch (error) {
            return null;
        }
        // The built-in entries run Play, Rewind, Forward, Back: the first two start a group.
        for (var i = 0; i + 3 < items.length; ++i) {
            if (items[i].separatorBefore && items[i + 1].separatorBefore && !items[i + 2].separatorBefore &&
                !items[i + 3].separatorBefore && !items[i + 1].checked)
                return !!items[i].checked;
        }
        return null;
    }

    var current = null;
    var watch = 0;

    function stage() { return document.getElementById('stage'); }

    function newPlayer() {
        if (current) current.remove();  // taken off the page, the player frees its instance
        clearInterval(watch);
        var player = window.RufflePlayer.newest().createPlayer();
        // A movie's traces stay out of the console, where only this page reports.
        player.traceObserver = function () {};
        stage().appendChild(player);
        current = player;
        return player;
    }

    function shownSoon() {
        // Two animation frames after loading: the first frame has been drawn and composited.
        requestAnimationFrame(function () { requestAnimationFrame(function () { report('shown'); }); });
    }

    function play(url) {
        var player = newPlayer();
        var played = false;
        player.addEventListener('loadedmetadata', function () {
            var m = player.metadata || {};
            report('metadata', { width: m.width, height: m.height, frameRate: m.frameRate, numFrames: m.numFrames });
        });
        var loaded = false;
        player.addEventListener('loadeddata', function () {
            loaded = true;
            shownSoon();
        });
        // Neither the player's state nor the main timeline's has an event: both are looked at five
        // times a second. Before the movie has loaded they say nothing: a movie that cannot be
        // loaded stops the player without ever having played.
        var timelinePlayed = false;
        watch = setInterval(function () {
            if (!loaded) return;
            var timeline = mainTimelinePlays(player);
            if (timeline) timelinePlayed = true;
            if (player.isPlaying) played = true;
            var why = played && !player.isPlaying ? 'player' : timelinePlayed && timeline === false ? 'timeline' : '';
            if (why) {
                clearInterval(watch);
                report('stopped', { by: why });
            }
        }, 200);
        player.ruffle().load({ url: url }).catch(function (error) {
            report('failed', { text: String(error) });
        });
    }

    function warm() {
        var player = newPlayer();
        player.addEventListener('loadeddata', function () {
            if (current !== player) return;
            player.remove();
            current = null;
            report('warm');
        });
        player.ruffle().load({ data: new Uint8Array(BLANK_MOVIE), swfFileName: 'blank.swf' }).catch(function (error) {
            report('failed', { text: String(error) });
        });
    }

    window.halvioFlash = {
        play: play,
        state: function () {
            return {
                playing: !!(current && current.isPlaying),
                mainTimeline: current ? mainTimelinePlays(current) : null
            };
        }
    };

    window.addEventListener('DOMContentLoaded', function () {
        // The player's script has run by now; its code module is fetched only when a movie loads.
        watchModules();
        if (location.hash === '#warm') warm();
        // Opened on its own (the benchmark does, in a browser): "#play=" and the movie's URL.
        if (location.hash.indexOf('#play=') === 0) play(decodeURIComponent(location.hash.slice(6)));
    });
})();
