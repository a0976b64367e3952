// Runs in every main-frame document before the page's own scripts. It asks the host
// which objects this document gets and defines them; each call crosses synchronously
// through prompt() so that a method can return a value. The page's later changes to
// built-ins cannot redirect the bridge: everything it uses is taken here, first.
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
    var queueMicrotask_ = window.queueMicrotask;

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

    function encode(v) {
        switch (typeof v) {
        case 'string':
            return ['s', v];
        case 'number':
            if (isInteger(v) && v >= -2147483648 && v <= 2147483647)
                return ['i', v];
            return ['d', isFinite(v) ? v : toStr(v)];
        case 'boolean':
            return ['b', v];
        case 'function':
            var id = nextCallback++;
            apply(mapSet, callbacks, [id, v]);
            return ['f', id];
        case 'undefined':
            return ['u'];
        case 'object':
            if (v === null)
                return ['n'];
            try {
                var text = stringify(v);
                return typeof text === 'string' ? ['s', text] : ['u'];
            } catch (e) {
                return ['u'];
            }
        default:
            return ['u'];
        }
    }

    function decode(w) {
        if (!w || typeof w !== 'object')
            return undefined;
        switch (w[0]) {
        case 's':
        case 'i':
        case 'b':
            return w[1];
        case 'd':
            return typeof w[1] === 'number' ? w[1] : +w[1];
        case 'n':
            return null;
        default:
            return undefined;
        }
    }

    function call(object, method, args) {
        var wire = [];
        for (var i = 0; i < args.length; ++i)
            wire[i] = encode(args[i]);
        var reply = send(':call:' + doc + ':' + object + ':' + method, stringify(wire));
        if (typeof reply !== 'string' || reply === '')
            return undefined;
        var answer;
        try {
            answer = parse(reply);
        } catch (e) {
            return undefined;
        }
        // Callbacks the host answered during the call run once the caller's code is done.
        var queued = answer.q || [];
        for (var i = 0; i < queued.length; ++i) {
            (function (entry) {
                apply(queueMicrotask_, window, [function () { dispatch(doc, entry[0], entry[1]); }]);
            })(queued[i]);
        }
        return decode(answer.r);
    }

    // The host calls back through here: args is a list of wire values, or null when the
    // host let go of the function.
    function dispatch(d, id, args) {
        if (d !== doc)
            return;
        if (args === null) {
            apply(mapDelete, callbacks, [id]);
            return;
        }
        var fn = apply(mapGet, callbacks, [id]);
        if (typeof fn !== 'function')
            return;
        var values = [];
        for (var i = 0; i < args.length; ++i)
            values[i] = decode(args[i]);
        // Not caught here: an error the function throws is the page's own uncaught error,
        // reported at the page's line (a rethrow would report it at the bridge's).
        apply(fn, undefined, values);
    }
    defineProperty(window, dispatcherName, {value: dispatch});

    var objects = info.objects || [];
    for (var o = 0; o < objects.length; ++o) {
        var described = objects[o];
        var api = create(Object.prototype);
        for (var m = 0; m < described.methods.length; ++m) {
            (function (index, name, id) {
                defineProperty(api, name, {
                    value: function () { return call(index, id, arguments); },
                    enumerable: true
                });
            })(o, described.methods[m][0], described.methods[m][1]);
        }
        defineProperty(window, described.name, {value: freeze(api), enumerable: true});
    }
})
