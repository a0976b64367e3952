// Runs in every main-frame document before the page's own scripts. It asks the host
// which objects this document gets and defines them; each call crosses synchronously
// through prompt() so that a method can return a value.
//
// The page may change its built-ins before its calls (setters on Object.prototype or
// Array.prototype, Array.prototype.toJSON, a replaced JSON, prompt, console or
// Reflect): the bridge does not notice. It takes every function it uses here, first,
// calls them through the captured Reflect.apply, builds the text it sends by string
// concatenation (no array or object of its own goes through JSON.stringify, so no
// toJSON of the page's is asked), never assigns an index of an array (no setter runs),
// and reads the host's replies through own properties only. What the page passes as
// an object or array argument is the page's own value: it becomes the text
// JSON.stringify gives for it at call time, the page's toJSON included.
(function (token, dispatcherName) {
    'use strict';
    var ask = window.prompt;
    var apply = Reflect.apply;
    var stringify = JSON.stringify;
    var parse = JSON.parse;
    var isInteger = Number.isInteger;
    var isFinite = Number.isFinite;
    var defineProperty = Object.defineProperty;
    var freeze = Object.freeze;
    var create = Object.create;
    var toStr = String;
    var mapGet = Map.prototype.get;
    var mapSet = Map.prototype.set;
    var mapDelete = Map.prototype.delete;
    var hasOwn = Object.prototype.hasOwnProperty;
    var queueMicrotask_ = window.queueMicrotask;
    var console_ = window.console;
    var addListener = EventTarget.prototype.addEventListener;
    var performance_ = window.performance;
    var entriesByName = Performance.prototype.getEntriesByName;
    var warn = console_.warn;
    // Arguments of one call beyond this much text are not sent: the call is dropped.
    var maxArgumentText = 1048576;

    function own(object, key) {
        return object !== null && typeof object === 'object' && apply(hasOwn, object, [key])
            ? object[key] : undefined;
    }
    function report(text) {
        apply(warn, console_, [text]);
    }

    function send(header, payload) {
        return apply(ask, window, [token + header, payload]);
    }

    var hello = send(':hello', toStr(location.href));
    if (typeof hello !== 'string' || hello === '')
        return;
    var info;
    try {
        info = parse(hello);
    } catch (e) {
        return;
    }
    var doc = info.doc;
    var callbacks = new Map();
    var nextCallback = 1;
    // What the host had to say about this document (why it has no object, say).
    var helloNotes = own(info, 'w');
    var helloNoteCount = own(helloNotes, 'length') || 0;
    for (var h = 0; h < helloNoteCount; ++h)
        report(toStr(own(helloNotes, h)));

    // One argument as the text of its wire value, or undefined when it is beyond
    // the budget of text left.
    function encode(v, budget) {
        switch (typeof v) {
        case 'string':
            if (v.length > budget)
                return undefined;
            return '["s",' + stringify(v) + ']';
        case 'number':
            if (isInteger(v) && v >= -2147483648 && v <= 2147483647)
                return '["i",' + toStr(v) + ']';
            return isFinite(v) ? '["d",' + toStr(v) + ']' : '["d",' + stringify(toStr(v)) + ']';
        case 'boolean':
            return v ? '["b",true]' : '["b",false]';
        case 'function':
            var id = nextCallback++;
            apply(mapSet, callbacks, [id, v]);
            return '["f",' + toStr(id) + ']';
        case 'object':
            if (v === null)
                return '["n"]';
            var text;
            try {
                text = stringify(v);
            } catch (e) {
                return '["u"]';
            }
            if (typeof text !== 'string')
                return '["u"]';
            if (text.length > budget)
                return undefined;
            return '["s",' + stringify(text) + ']';
        default:
            return '["u"]';
        }
    }

    // A large text the host keeps for this document under key, taken once, in parts
    // until it has its length (the host's memory then holds one part at a time on its
    // way to the page, not the whole text).
    function take(key, length) {
        var request = ':take:' + doc + ':' + toStr(key);
        var text = send(request, '');
        if (typeof text !== 'string')
            return undefined;
        while (typeof length === 'number' && text.length < length) {
            var part = send(request, '');
            if (typeof part !== 'string' || part === '')
                return undefined;
            text += part;
        }
        return text;
    }

    function decode(w) {
        switch (own(w, 0)) {
        case 't':
            return take(own(w, 1), own(w, 2));
        case 's':
        case 'i':
        case 'b':
            return own(w, 1);
        case 'd':
            var d = own(w, 1);
            return typeof d === 'number' ? d : +d;
        case 'n':
            return null;
        default:
            return undefined;
        }
    }

    function call(object, method, name, paramCount, args) {
        // A method without parameters gets no arguments; others at most their own.
        var count = args.length < paramCount ? args.length : paramCount;
        // The text sent, "[" + the arguments joined by "," + "]", counted as it grows.
        var wire = '[';
        var used = 2;
        for (var i = 0; i < count; ++i) {
            var text = encode(args[i], maxArgumentText - used);
            if (text !== undefined)
                used += text.length + (i > 0 ? 1 : 0);
            if (text === undefined || used > maxArgumentText) {
                report(name + ': the call was dropped: its arguments are larger than ' +
                       maxArgumentText + ' characters of text in all');
                return undefined;
            }
            wire += (i > 0 ? ',' : '') + text;
        }
        wire += ']';
        var reply = send(':call:' + doc + ':' + object + ':' + method, wire);
        if (typeof reply !== 'string' || reply === '')
            return undefined;
        var answer;
        try {
            answer = parse(reply);
        } catch (e) {
            return undefined;
        }
        // What the host had to say on the page's console about this call.
        var notes = own(answer, 'w');
        var noteCount = own(notes, 'length') || 0;
        for (var n = 0; n < noteCount; ++n)
            report(toStr(own(notes, n)));
        // Callbacks the host answered during the call run once the caller's code is done.
        var queued = own(answer, 'q');
        var queuedCount = own(queued, 'length') || 0;
        for (var q = 0; q < queuedCount; ++q) {
            (function (entry) {
                apply(queueMicrotask_, window,
                      [function () { dispatch(doc, own(entry, 0), own(entry, 1)); }]);
            })(own(queued, q));
        }
        return decode(own(answer, 'r'));
    }

    // The host calls back through here: args is a list of wire values, or null when the
    // host let go of the function. Function 0 is the page's console.
    function dispatch(d, id, args) {
        if (d !== doc)
            return;
        if (args === null) {
            apply(mapDelete, callbacks, [id]);
            return;
        }
        var argCount = own(args, 'length') || 0;
        if (id === 0) {
            for (var n = 0; n < argCount; ++n)
                report(toStr(decode(own(args, n))));
            return;
        }
        // Decoded first: the host's kept texts are taken even for a function let go.
        var values = create(null);
        values.length = argCount;
        for (var i = 0; i < argCount; ++i)
            values[i] = decode(own(args, i));
        var fn = apply(mapGet, callbacks, [id]);
        if (typeof fn !== 'function')
            return;
        // Not caught here: an error the function throws is the page's own uncaught error,
        // reported at the page's line (a rethrow would report it at the bridge's).
        apply(fn, undefined, values);
    }
    defineProperty(window, dispatcherName, {value: dispatch});

    // An image, script, style sheet or media file that did not load: the host says why on
    // the console (the engine tells the page only that it failed). Whether a server sent a
    // response at all tells an HTTP error from an address that does not answer.
    apply(addListener, window, ['error', function (event) {
        var target = event.target;
        if (target === window || target === null || typeof target !== 'object')
            return;
        var address = target.currentSrc || target.src || target.href;
        if (typeof address !== 'string' || address === '')
            return;
        var answered = false;
        try {
            var entries = apply(entriesByName, performance_, [address]);
            var last = entries[entries.length - 1];
            answered = last !== undefined && last.responseStart > 0;
        } catch (e) {
        }
        var line = send(':failed:' + doc,
                        toStr(target.localName) + '\n' + (answered ? '1' : '0') + '\n' + address);
        if (typeof line === 'string' && line !== '')
            report(line);
    }, true]);

    var objects = info.objects || [];
    for (var o = 0; o < objects.length; ++o) {
        var described = objects[o];
        var api = create(Object.prototype);
        for (var m = 0; m < described.methods.length; ++m) {
            (function (index, name, id, paramCount) {
                defineProperty(api, name, {
                    value: function () { return call(index, id, name, paramCount, arguments); },
                    enumerable: true
                });
            })(o, described.methods[m][0], described.methods[m][1], described.methods[m][2]);
        }
        defineProperty(window, described.name, {value: freeze(api), enumerable: true});
    }
})
