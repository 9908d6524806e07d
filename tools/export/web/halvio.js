// The exported lecture's player. It follows the desktop player's rules: the speech track is the
// clock; a row is due when its time text is not greater than the clock text "HH:MM:SS.t" (compared
// as texts); every 100 ms the walk fires the current page's due rows in order and turns at most one
// page when the next page's start has come; a quiz, an SWF movie or a web page holds the lecture
// until it is released. Everything the player does goes to an event log (window.halvio.log, and a
// "halvio" event on the document) that tests read.
(function () {
    'use strict';

    var L = JSON.parse(document.getElementById('lecture').textContent);
    var KIND = { text: 1, page: 6, image: 7, video: 8, flash: 10, web: 13, gif: 15, quiz: 16 };
    var REPORT_MS = 100;
    var $ = function (id) { return document.getElementById(id); };

    var state = {
        page: 0,
        nextRow: 0,
        playing: false,   // the lecture runs (it may be held)
        paused: false,
        hold: null,       // 'quiz', 'flash', 'web' while one holds the lecture
        position: 0,      // ms, a multiple of 100
        length: 0
    };
    var log = [];

    function record(event, fields) {
        var entry = { event: event, position: state.position, page: state.page + 1, at: Math.round(performance.now()) };
        for (var key in fields || {}) entry[key] = fields[key];
        log.push(entry);
        document.dispatchEvent(new CustomEvent('halvio', { detail: entry }));
    }

    // ---- clock texts -------------------------------------------------------------------------
    function two(n) { return (n < 10 ? '0' : '') + n; }
    function clockText(ms) {
        var s = Math.floor(ms / 1000);
        return two(Math.floor(s / 3600) % 24) + ':' + two(Math.floor(s / 60) % 60) + ':' + two(s % 60) + '.' +
            Math.floor((ms % 1000) / 100);
    }
    // "%d:%d:%d.%d": reading stops at the first field that does not fit.
    function parseTime(text) {
        var m = /^\s*([+-]?\d+)(?::([+-]?\d+)(?::([+-]?\d+)(?:\.([+-]?\d+))?)?)?/.exec(text || '');
        if (!m) return 0;
        var v = [m[1], m[2], m[3], m[4]].map(function (x) { return x === undefined ? 0 : parseInt(x, 10); });
        return ((v[0] * 60 + v[1]) * 60 + v[2]) * 1000 + v[3] * 100;
    }
    function greater(a, b) { return a > b; }
    function startTime(page) { return page >= 0 && page < L.pages.length ? L.pages[page].start : ''; }
    function roundDown(ms) { return Math.max(0, Math.floor(ms / REPORT_MS) * REPORT_MS); }

    // ---- the clock's medium --------------------------------------------------------------------
    var medium = null;        // the audio or video element that is the clock, or null
    var timerBase = null;     // without a track: performance.now() at position 0, at speed 1
    var speed = 1;

    function setupClock() {
        var c = L.clock || { kind: 'none' };
        if (c.kind === 'speech') {
            medium = $('speech');
            // Opus where the browser plays it, else the AAC copy.
            medium.src = c.fallback && !medium.canPlayType('audio/ogg; codecs="opus"') &&
                medium.canPlayType('audio/mp4; codecs="mp4a.40.2"') ? c.fallback : c.src;
        } else if (c.kind === 'media') {
            medium = document.createElement('video');
            medium.id = 'media';
            medium.preload = 'auto';
            medium.playsInline = true;
            medium.src = c.src;
            $('panel').appendChild(medium);
        }
        state.length = c.lengthMs || 0;
        if (medium) {
            medium.preservesPitch = true;
            medium.addEventListener('loadedmetadata', function () {
                if (isFinite(medium.duration)) setLength(Math.round(medium.duration * 1000));
            });
            medium.addEventListener('ended', function () {
                if (!state.playing) return;
                report(Math.round(medium.duration * 1000));
                record('end');
                state.playing = false;
                medium.pause();
                showState();
            });
            medium.addEventListener('error', function () {
                message('알림', '소리를 재생할 수 없습니다.', 'error');
            });
        }
        setLength(state.length);
    }
    function setLength(ms) {
        state.length = ms;
        $('slider').max = String(ms);
    }
    function mediumMs() {
        if (medium) return medium.currentTime * 1000;
        if (timerBase === null) return state.position;
        return (performance.now() - timerBase) * speed;
    }
    function startMedium(ms) {
        if (medium) {
            medium.currentTime = ms / 1000;
            medium.playbackRate = speed;
            var p = medium.play();
            // A play cut short by a pause is no refusal; only the browser's own refusal waits for a click.
            if (p && p.catch) p.catch(function (e) { if (e && e.name === 'NotAllowedError') needGesture(); });
        } else {
            timerBase = performance.now() - ms / speed;
        }
    }
    function stopMedium() {
        if (medium) medium.pause();
        else timerBase = null;
    }
    function needGesture() {
        // The browser wants a click before sound plays: the lecture waits for one.
        if (!state.playing) return;
        state.playing = false;
        status('재생을 누르면 시작합니다');
        showState();
    }

    // ---- the page --------------------------------------------------------------------------------
    var pageEl = $('page');
    var rowEls = [];   // per row of the current page: its element, or null
    var shownPage = -1;

    function buildPage(index) {
        var page = L.pages[index];
        pageEl.textContent = '';
        pageEl.style.width = page.size[0] + 'px';
        pageEl.style.height = page.size[1] + 'px';
        rowEls = page.rows.map(function (row) {
            var el = null;
            if (row.layer) {
                el = document.createElement('img');
                el.src = row.layer.src;
                el.alt = '';
                el.draggable = false;
                place(el, row.layer.x, row.layer.y, row.layer.w, row.layer.h);
            } else if (row.kind === KIND.gif && row.file) {
                el = document.createElement('img');
                el.src = row.file;
                el.alt = '';
                placeRect(el, row.rect);
            } else if (row.kind === KIND.web && row.file) {
                el = document.createElement('div');  // the frame is made while the row is due
                placeRect(el, row.rect);
            }
            if (!el) return null;
            el.className = 'row';
            el.hidden = true;
            if (row.pageLink || row.link) {
                el.classList.add('link');
                el.addEventListener('click', function () { clickRow(row); });
            }
            pageEl.appendChild(el);
            return el;
        });
        shownPage = index;
    }
    function place(el, x, y, w, h) {
        el.style.left = x + 'px';
        el.style.top = y + 'px';
        el.style.width = w + 'px';
        el.style.height = h + 'px';
    }
    function placeRect(el, r) {
        place(el, Math.min(r[0], r[2]), Math.min(r[1], r[3]), Math.abs(r[2] - r[0]), Math.abs(r[3] - r[1]));
    }
    // Shows the rows due at the clock (all of them when stopped, as the view draws them then).
    function draw() {
        if (shownPage !== state.page) buildPage(state.page);
        var clock = clockText(state.position);
        var all = !state.playing;  // the stopped view draws every row
        var rows = L.pages[state.page].rows;
        rows.forEach(function (row, i) {
            var el = rowEls[i];
            if (!el) return;
            var due = all || !greater(row.time, clock);
            if (row.kind === KIND.web) {
                if (due && !el.firstChild) {
                    var frame = document.createElement('iframe');
                    // The lecture's page runs its scripts, but reaches neither this page nor the net.
                    frame.setAttribute('sandbox', 'allow-scripts');
                    frame.src = row.file;
                    frame.style.width = '100%';
                    frame.style.height = '100%';
                    el.appendChild(frame);
                } else if (!due && el.firstChild) {
                    el.textContent = '';
                }
            }
            if (el.hidden === due) {
                el.hidden = !due;
                if (due) record('shown', { row: row.row, kind: row.kind, time: row.time, from: state.playing ? walkFrom : null });
            }
        });
        showState();
    }
    var started = false;

    // ---- the walk ----------------------------------------------------------------------------------
    function showPage(index, by) {
        index = Math.max(0, Math.min(L.pages.length - 1, index));
        if (index !== state.page) {
            state.page = index;
            stopPageMedia();
            record('page', { by: by });
        }
        selectContents();
    }
    // The page a position lies on, as the player picks it.
    function seekToPage(ms) {
        var clock = clockText(ms);
        var select = L.pages.length - 1;
        for (var i = 0; i < L.pages.length; ++i) {
            if (greater(startTime(i), clock)) {
                select = i <= 1 ? 0 : i - 1;
                break;
            }
        }
        showPage(select, 'seek');
    }
    function report(ms) {
        if (!state.playing || state.paused || state.hold) return;
        var position = roundDown(ms);
        if (position === state.position && walked) return;
        // What was due before this report: rows that fall due now lie after it.
        walkFrom = walked ? state.position : null;
        state.position = position;
        $('slider').value = String(position);
        step();
    }
    var walked = false;
    var walkFrom = null;  // the clock of the report before, while the track runs on
    function step() {
        walked = true;
        var clock = clockText(state.position);
        for (;;) {
            var page = L.pages[state.page];
            if (state.nextRow >= page.rows.length) {
                if (state.page >= L.pages.length - 1) break;
                if (greater(startTime(state.page + 1), clock)) break;
                showPage(state.page + 1, 'engine');
                state.nextRow = 0;
                break;
            }
            var row = page.rows[state.nextRow];
            if (greater(row.time, clock)) break;
            ++state.nextRow;
            if (row.row === 0) continue;  // the page's own record never fires
            fire(row);
            if (state.hold || !state.playing) break;
        }
        draw();
    }
    function fire(row) {
        var fields = { row: row.row, kind: row.kind, time: row.time, from: walkFrom };
        switch (row.kind) {
            case KIND.quiz:
                record('fire', fields);
                hold('quiz');
                askQuiz(row.quiz).then(function () { release('quiz'); });
                return;
            case KIND.flash:
                if (!row.fileGiven) {
                    record('pass', fields);
                    message('', '미디어 파일이 없습니다', 'info');
                    return;
                }
                record('fire', fields);
                hold('flash');
                showFlash(row);
                return;
            case KIND.web:
                if (!row.fileGiven) { record('pass', fields); return; }
                record('fire', fields);
                if (state.hold !== 'web') hold('web');
                return;
            case KIND.video:
                if (L.mediaMode !== 0) break;
                if (!row.fileGiven) {
                    record('pass', fields);
                    message('', '미디어 파일이 없습니다', 'info');
                    return;
                }
                if (!row.file || playPanelVideo(row)) { record('pass', fields); return; }
                record('fire', fields);
                return;
        }
        record('fire', fields);
        var el = rowEls[L.pages[state.page].rows.indexOf(row)];
        if (el && el.scrollIntoView) el.scrollIntoView({ block: 'nearest', inline: 'nearest' });
    }

    // ---- play, pause, stop, holds -----------------------------------------------------------------
    function hold(kind) {
        state.hold = kind;
        stopMedium();
        record('hold', { kind: kind });
        status(kind === 'web' ? '계속하려면 재생을 누르세요' : '');
        showState();
    }
    function release(by) {
        if (!state.hold) return;
        var kind = state.hold;
        closeFlash();
        state.hold = null;
        record('release', { kind: kind, by: by });
        status('');
        resume(false);
    }
    // Starts the track at the slider's position. A fresh start walks the page from its first row.
    function resume(fresh) {
        state.position = roundDown(Number($('slider').value));
        var before = state.page;
        seekToPage(state.position);
        if (fresh || state.page !== before) state.nextRow = 0;
        state.playing = true;
        state.paused = false;
        started = true;
        walked = false;
        walkFrom = null;
        startMedium(state.position);
        record('play', { fresh: fresh });
        step();
    }
    function play() {
        if (state.hold) { release('play'); return; }
        if (state.playing && !state.paused) return;
        resume(true);
    }
    function pause() {
        if (!state.playing) return;
        if (state.paused) { play(); return; }  // pause toggles
        if (state.hold) { closeFlash(); state.hold = null; }
        state.paused = true;
        stopMedium();
        state.nextRow = 0;
        record('pause');
        showState();
    }
    function stop() {
        if (!state.playing) return;
        if (state.hold) { closeFlash(); state.hold = null; }
        state.playing = false;
        state.paused = false;
        stopMedium();
        state.nextRow = 0;
        stopPageMedia();
        record('stop');
        showState();
    }
    // Moves the lecture to ms; a running lecture goes on from there.
    function seek(ms, by) {
        ms = roundDown(Math.max(0, Math.min(state.length || ms, ms)));
        var running = state.playing && !state.paused && !state.hold;
        if (state.playing) {
            if (state.hold) { closeFlash(); state.hold = null; }
            stopMedium();
            state.playing = running;
        }
        $('slider').value = String(ms);
        state.position = ms;
        started = true;
        record('seek', { to: ms, by: by || 'user' });
        stopPageMedia();
        if (running) {
            resume(true);
        } else {
            state.nextRow = 0;
            seekToPage(ms);
            draw();
        }
    }
    function goToPage(index, by) {
        index = Math.max(0, Math.min(L.pages.length - 1, index));
        seek(parseTime(startTime(index)), by || 'page');
        if (state.page !== index) { showPage(index, by || 'page'); draw(); }
    }

    // ---- the panel's video (video rows) ----------------------------------------------------------------
    var panelVideo = null;
    function playPanelVideo(row) {
        if (panelVideo && panelVideo.dataset.file === row.file) return true;
        stopPanelVideo();
        panelVideo = document.createElement('video');
        panelVideo.dataset.file = row.file;
        panelVideo.src = row.file;
        panelVideo.playsInline = true;
        var late = Math.floor((state.position - parseTime(row.time)) / 1000);
        if (late >= 1) panelVideo.currentTime = late;
        $('panel').appendChild(panelVideo);
        var p = panelVideo.play();
        if (p && p.catch) p.catch(function () {});
        return false;
    }
    function stopPanelVideo() {
        if (!panelVideo) return;
        panelVideo.pause();
        panelVideo.remove();
        panelVideo = null;
    }
    function stopPageMedia() {
        stopPanelVideo();
        rowEls.forEach(function (el, i) {
            var row = L.pages[shownPage] && L.pages[shownPage].rows[i];
            if (el && row && row.kind === KIND.web) el.textContent = '';
        });
    }

    // ---- windows: message boxes, quizzes, SWF movies, links -----------------------------------------------
    function openWindow(className, caption, onClose) {
        var modal = document.createElement('div');
        modal.className = 'modal';
        var win = document.createElement('div');
        win.className = 'window ' + className;
        win.setAttribute('role', 'dialog');
        win.setAttribute('aria-modal', 'true');
        var header = document.createElement('header');
        var title = document.createElement('span');
        title.textContent = caption;
        var close = document.createElement('button');
        close.type = 'button';
        close.className = 'close';
        close.textContent = '×';
        close.setAttribute('aria-label', '닫기');
        close.addEventListener('click', function () { onClose(); });
        header.appendChild(title);
        header.appendChild(close);
        var body = document.createElement('div');
        body.className = 'body';
        win.appendChild(header);
        win.appendChild(body);
        modal.appendChild(win);
        document.body.appendChild(modal);
        return { modal: modal, win: win, body: body, close: function () { modal.remove(); } };
    }
    // A message box with its caption and an OK button; resolves when it is closed.
    function message(caption, text, icon) {
        record('message', { caption: caption, text: text, icon: icon });
        return new Promise(function (resolve) {
            var w;
            var done = function () { w.close(); resolve(); };
            w = openWindow('message', caption, done);
            w.modal.style.zIndex = 20;
            w.body.textContent = text;
            var buttons = document.createElement('div');
            buttons.className = 'buttons';
            var ok = document.createElement('button');
            ok.type = 'button';
            ok.className = 'ok';
            ok.textContent = '확인';
            ok.addEventListener('click', done);
            buttons.appendChild(ok);
            w.win.appendChild(buttons);
            ok.focus();
        });
    }

    function choiceCount(code) { return code === 0 ? 5 : code === 1 ? 4 : code === 2 ? 3 : 0; }
    // Resolves once the question is answered correctly; nothing else closes it.
    function askQuiz(q) {
        return new Promise(function (resolve) {
            var answered = false;
            var w = openWindow('quiz', L.quizCaption, function () {
                if (!answered) message('알림', '문제를 풀어야 합니다.', 'information');
            });
            record('quiz', { kind: q.kind });
            var question = document.createElement('p');
            question.className = 'question';
            question.textContent = q.question;
            w.body.appendChild(question);
            var boxes = [], typed = null, o = null, x = null;
            var n = q.kind === 0 ? choiceCount(q.choiceCode) : 0;
            if (q.kind === 0) {
                var single = q.correct.slice(0, n).filter(function (f) { return f === 1; }).length === 1;
                for (var i = 0; i < n; ++i) {
                    var label = document.createElement('label');
                    var box = document.createElement('input');
                    box.type = 'checkbox';
                    box.value = String(i + 1);
                    box.setAttribute('aria-label', String(i + 1));
                    var text = document.createElement('span');
                    text.className = 'choice';
                    text.textContent = (i + 1) + '. ' + q.choices[i];
                    label.appendChild(box);
                    label.appendChild(text);
                    w.body.appendChild(label);
                    boxes.push(box);
                }
                boxes.forEach(function (box) {
                    box.addEventListener('change', function () {
                        // One correct choice: the boxes behave as radio buttons.
                        if (box.checked && single) boxes.forEach(function (b) { if (b !== box) b.checked = false; });
                    });
                });
            } else if (q.kind === 1) {
                typed = document.createElement('input');
                typed.type = 'text';
                typed.className = 'answer';
                w.body.appendChild(typed);
            } else if (q.kind === 2) {
                var ox = document.createElement('div');
                ox.className = 'ox';
                o = document.createElement('button');
                x = document.createElement('button');
                [[o, 'O'], [x, 'X']].forEach(function (pair) {
                    pair[0].type = 'button';
                    pair[0].textContent = pair[1];
                    pair[0].className = pair[1].toLowerCase();
                    pair[0].setAttribute('aria-pressed', 'false');
                    ox.appendChild(pair[0]);
                });
                var pressed = function (b) { return b.getAttribute('aria-pressed') === 'true'; };
                var set = function (b, v) { b.setAttribute('aria-pressed', v ? 'true' : 'false'); };
                // Each toggles itself; the other takes the opposite state.
                o.addEventListener('click', function () { set(o, !pressed(o)); set(x, !pressed(o)); });
                x.addEventListener('click', function () { set(x, !pressed(x)); set(o, !pressed(x)); });
                w.body.appendChild(ox);
            }
            var check = document.createElement('button');
            check.type = 'button';
            check.className = 'check';
            check.textContent = '정답 확인';
            w.body.appendChild(check);
            function correct() {
                if (q.kind === 1) {
                    return q.answers.some(function (a) { return a !== '' && a === typed.value; });
                }
                if (q.kind === 2) {
                    var oOn = o.getAttribute('aria-pressed') === 'true' ? 1 : 0;
                    var xOn = x.getAttribute('aria-pressed') === 'true' ? 1 : 0;
                    if (oOn !== q.trueFalse) return false;
                    return xOn === 1 - q.trueFalse;
                }
                if (q.kind === 0) {
                    return boxes.every(function (b, i) { return (b.checked ? 1 : 0) === q.correct[i]; });
                }
                return true;
            }
            var busy = false;
            check.addEventListener('click', function () {
                if (busy) return;
                busy = true;
                if (!correct()) {
                    record('answer', { correct: false });
                    message('오답', '틀렸습니다', 'stop').then(function () { busy = false; });
                    return;
                }
                record('answer', { correct: true });
                message('해설', q.explanation, 'question').then(function () {
                    answered = true;
                    w.close();
                    resolve();
                });
            });
            w.win.addEventListener('keydown', function (e) {
                if (e.key === 'Escape') { e.preventDefault(); e.stopPropagation(); }
                e.stopPropagation();  // the lecture's keys do not reach through a question
            });
            (boxes[0] || typed || o || check).focus();
        });
    }

    var flash = null;
    function showFlash(row) {
        closeFlash();
        var r = row.rect;
        var width = Math.abs(r[2] - r[0]) || 400, height = Math.abs(r[3] - r[1]) || 300;
        var w = openWindow('flash', '', function () { release('close'); });
        w.body.style.width = Math.min(width, window.innerWidth - 20) + 'px';
        w.body.style.height = Math.min(height, window.innerHeight - 60) + 'px';
        flash = { window: w, timer: null };
        // Browsers keep a page opened as a file from compiling the SWF player's module: the window
        // says so, and closing it lets the lecture go on.
        if (location.protocol === 'file:') {
            var note = document.createElement('p');
            note.className = 'note';
            note.textContent = 'SWF 동영상은 이 강의를 웹 서버에서 열면 재생됩니다.';
            w.body.appendChild(note);
            record('flash', { state: 'unplayable' });
            return;
        }
        if (!row.file || !window.RufflePlayer) {
            loadRuffle(function (ok) {
                if (!flash || flash.window !== w) return;
                if (!ok || !row.file) {
                    w.body.textContent = '';
                    record('flash', { state: 'failed' });
                    message('', '미디어 파일이 없습니다', 'info');
                    return;
                }
                startMovie(w, row.file);
            });
            return;
        }
        startMovie(w, row.file);
    }
    function startMovie(w, file) {
        var ruffle = window.RufflePlayer.newest();
        var player = ruffle.createPlayer();
        w.body.appendChild(player);
        flash.player = player;
        player.addEventListener('loadedmetadata', function () {
            var m = player.metadata || {};
            record('flash', { state: 'metadata', frames: m.numFrames, frameRate: m.frameRate });
            // The movie is done once it has shown all its frames: the window then lets the lecture go.
            var ms = m.frameRate > 0 ? Math.ceil(m.numFrames / m.frameRate * 1000) : 0;
            if (flash && flash.window === w)
                flash.timer = setTimeout(function () { if (flash && flash.window === w) release('movie'); }, ms / speed + 250);
        });
        player.addEventListener('loadeddata', function () { record('flash', { state: 'shown' }); });
        player.load({
            url: file,
            autoplay: 'on',
            unmuteOverlay: 'hidden',
            splashScreen: false,
            contextMenu: 'off',
            letterbox: 'on',
            allowNetworking: 'none',
            openUrlMode: 'deny',
            allowScriptAccess: false,
            upgradeToHttps: false,
            warnOnUnsupportedContent: false,
            logLevel: 'error'
        }).catch(function () { record('flash', { state: 'failed' }); });
    }
    function closeFlash() {
        if (!flash) return;
        if (flash.timer) clearTimeout(flash.timer);
        if (flash.player && flash.player.remove) flash.player.remove();
        flash.window.close();
        flash = null;
    }
    var ruffleState = null;  // null, 'loading', 'ok', 'failed'
    var ruffleWaiting = [];
    function loadRuffle(done) {
        if (ruffleState === 'ok' || ruffleState === 'failed') { done(ruffleState === 'ok'); return; }
        ruffleWaiting.push(done);
        if (ruffleState === 'loading') return;
        ruffleState = 'loading';
        window.RufflePlayer = window.RufflePlayer || {};
        window.RufflePlayer.config = { publicPath: 'ruffle/', polyfills: false, autoplay: 'on', logLevel: 'error' };
        var script = document.createElement('script');
        script.src = 'ruffle/ruffle.js';
        var finish = function (ok) {
            ruffleState = ok ? 'ok' : 'failed';
            ruffleWaiting.splice(0).forEach(function (f) { f(ok); });
        };
        script.onload = function () { finish(!!(window.RufflePlayer && window.RufflePlayer.newest)); };
        script.onerror = function () { finish(false); };
        document.head.appendChild(script);
    }

    function clickRow(row) {
        if (row.pageLink) {
            record('click', { row: row.row, pageLink: row.pageLink });
            goToPage(row.pageLink - 1, 'link');
            return;
        }
        record('click', { row: row.row, link: row.link });
        var w = row.linkSize ? row.linkSize[0] : 0, h = row.linkSize ? row.linkSize[1] : 0;
        if (w > 0 && h > 0 && !/^[a-z][a-z0-9+.-]*:/i.test(row.link)) {
            var win = openWindow('link-window', '', function () { win.close(); });
            var frame = document.createElement('iframe');
            frame.setAttribute('sandbox', 'allow-scripts');
            frame.src = row.link;
            frame.style.width = w + 'px';
            frame.style.height = h + 'px';
            win.body.style.padding = '0';
            win.body.appendChild(frame);
        } else if (/^(https?:|mailto:)/i.test(row.link) || !/^[a-z][a-z0-9+.-]*:/i.test(row.link)) {
            // Addresses on the web and the export's own files; no other scheme runs from a lecture.
            window.open(row.link, '_blank', 'noopener');
        }
    }

    // ---- contents, tabs, bar -------------------------------------------------------------------------
    function buildSide() {
        var info = $('info');
        [['과목명', L.subject], ['과정명', L.course], ['강사명', L.instructor]].forEach(function (pair) {
            if (!pair[1]) return;
            var line = document.createElement('div');
            line.textContent = pair[0] + ' : ' + pair[1];
            info.appendChild(line);
        });
        var build = function (entries) {
            var ul = document.createElement('ul');
            entries.forEach(function (e) {
                var li = document.createElement('li');
                var a = document.createElement('a');
                a.textContent = e.text;
                a.dataset.page = String(e.page);
                a.tabIndex = 0;
                a.addEventListener('click', function () { goToPage(e.page - 1, 'contents'); });
                li.appendChild(a);
                if (e.children && e.children.length) li.appendChild(build(e.children));
                ul.appendChild(li);
            });
            return ul;
        };
        $('contents').appendChild(build(L.contents || []));
        var tabs = $('tabs');
        L.pages.forEach(function (p, i) {
            var b = document.createElement('button');
            b.type = 'button';
            b.setAttribute('role', 'tab');
            b.textContent = String(i + 1);
            b.addEventListener('click', function () { goToPage(i, 'tab'); });
            tabs.appendChild(b);
        });
        var select = $('speed');
        [0.5, 0.75, 1, 1.25, 1.5, 1.75, 2].forEach(function (v) {
            var o = document.createElement('option');
            o.value = String(v);
            o.textContent = v + '×';
            if (v === 1) o.selected = true;
            select.appendChild(o);
        });
        select.addEventListener('change', function () { setSpeed(Number(select.value)); });
        $('play').addEventListener('click', function () { state.playing && !state.paused && !state.hold ? pause() : play(); });
        $('stop').addEventListener('click', stop);
        var slider = $('slider');
        slider.addEventListener('input', function () { $('clock').textContent = clockText(Number(slider.value)).slice(0, 8); });
        slider.addEventListener('change', function () { seek(Number(slider.value), 'slider'); });
    }
    function setSpeed(v) {
        v = Math.max(0.5, Math.min(2, v));
        var ms = mediumMs();
        speed = v;
        if (medium) {
            medium.preservesPitch = true;
            medium.playbackRate = v;
        } else if (timerBase !== null) {
            timerBase = performance.now() - ms / v;
        }
        $('speed').value = String(v);
        record('speed', { speed: v });
    }
    function selectContents() {
        var links = document.querySelectorAll('#contents a');
        var chosen = null;
        links.forEach(function (a) { if (!chosen && Number(a.dataset.page) === state.page + 1) chosen = a; });
        links.forEach(function (a) { a.classList.toggle('current', a === chosen); });
        document.querySelectorAll('#tabs button').forEach(function (b, i) {
            b.setAttribute('aria-selected', i === state.page ? 'true' : 'false');
        });
    }
    function status(text) { $('status').textContent = text; }
    function showState() {
        $('play').textContent = state.playing && !state.paused && !state.hold ? '❚❚' : '▶';
        $('clock').textContent = clockText(state.position).slice(0, 8);
        selectContents();
    }

    document.addEventListener('keydown', function (e) {
        if (document.querySelector('.modal')) return;
        var t = e.target;
        if (t && (t.tagName === 'INPUT' || t.tagName === 'SELECT' || t.tagName === 'TEXTAREA') && t.type !== 'range') return;
        var handled = true;
        if (e.key === ' ' && e.ctrlKey) {
            if (state.hold === 'web') release('continue');
        } else if (e.key === ' ' && !e.repeat) {
            state.playing && !state.paused && !state.hold ? pause() : play();
        } else if (e.key === 'ArrowLeft') {
            seek(state.position - 5000, 'key');
        } else if (e.key === 'ArrowRight') {
            seek(state.position + 5000, 'key');
        } else if (e.key === 'Home') {
            goToPage(state.page, 'key');
        } else if (e.key === 'PageUp') {
            goToPage(state.page - 1, 'key');
        } else if (e.key === 'PageDown') {
            goToPage(state.page + 1, 'key');
        } else {
            handled = false;
        }
        if (handled) e.preventDefault();
    });

    // ---- resume ---------------------------------------------------------------------------------------
    var storeKey = 'halvio:' + L.key;
    function savePlace() {
        try { localStorage.setItem(storeKey, String(state.position)); } catch (e) { /* storage off */ }
    }
    function restorePlace() {
        var saved = 0;
        try { saved = Number(localStorage.getItem(storeKey)) || 0; } catch (e) { saved = 0; }
        if (saved > 0 && (!state.length || saved < state.length)) {
            state.position = roundDown(saved);
            $('slider').value = String(state.position);
            started = true;
            seekToPage(state.position);
            record('resume', { to: state.position });
        }
    }

    setupClock();
    buildSide();
    if (!/(^|[?&#])fresh\b/.test(location.search + location.hash)) restorePlace();
    draw();
    setInterval(function () {
        if (state.playing && !state.paused && !state.hold) report(mediumMs());
    }, REPORT_MS);
    setInterval(function () { if (started) savePlace(); }, 1000);
    window.addEventListener('pagehide', function () { if (started) savePlace(); });
    record('ready', { pages: L.pages.length, length: state.length, clock: medium ? medium.getAttribute('src') : null });

    window.halvio = {
        log: log,
        state: function () {
            return { page: state.page + 1, position: state.position, playing: state.playing, paused: state.paused,
                     hold: state.hold, length: state.length, speed: speed };
        },
        play: play, pause: pause, stop: stop, seek: seek, setSpeed: setSpeed,
        goToPage: function (n) { goToPage(n - 1, 'api'); },
        clockText: clockText
    };
})();
