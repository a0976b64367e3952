// bench_launch [ROUNDS]: the cost of compareVersion per call, next to a plain text
// comparison of the same pairs, and of turning a reply of 1 000 packages into launch
// records, next to decoding its JSON alone. Rounds alternate between the two sides of
// each pair; medians are printed with their ratio.

#include "benchfigure.h"
#include "opensdk/launch/applaunchinfo.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace
{

// Feeds pairs of workloads to one timing routine, which runs both in each round and reduces each
// side to a median before dividing. The inputs are fixed lists and a generated JSON reply, built
// before timing starts, so every round repeats the same work. Each workload stores its result in
// this volatile so that the compiler cannot discard the computation.
volatile int g_sink = 0;

// The vector is taken by value, so sorting leaves the caller's order alone. It must not be empty:
// 15 rounds give index 7, the middle one, and an even count gives the upper of the two middle
// values.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Nanoseconds per unit of work, medians over rounds, the two sides alternating.
void pair(const char* name, const char* baseName, int rounds, int units,
          const std::function<void()>& work, const std::function<void()>& base)
{
    std::vector<double> a;
    std::vector<double> b;
    for (int r = 0; r < rounds; ++r) {
        QElapsedTimer t;
        t.start();
        work();
        // units turns a batch into a cost per call: 20 000 calls in 2 ms come out as 100 ns. With
        // units at 1 the figure is the whole batch.
        a.push_back(double(t.nsecsElapsed()) / units);
        t.restart();
        base();
        b.push_back(double(t.nsecsElapsed()) / units);
    }
    const double ma = median(a);
    const double mb = median(b);
    std::printf("%-34s %12.1f ns\n%-34s %12.1f ns\nratio %-28s %12.2f\n\n", name, ma, baseName, mb,
                name, ma / mb);
    char what[96];
    std::snprintf(what, sizeof what, "launch: %s / %s", name, baseName);
    benchfigure::figure(what, "%.2f", ma / mb);
}

QByteArray replyOf(int packages)
{
    QJsonArray urls;
    // Six modes against an alternating address type tie the two together: even packages, with
    // status 7, 0 or 2, carry fullpkg and md5, while odd ones, with 1, 6 or 3, carry url.
    const int modes[] = {7, 1, 0, 6, 2, 3};
    for (int i = 0; i < packages; ++i) {
        QJsonObject p;
        p.insert("status", modes[i % 6]);
        p.insert("jsver", i % 5 == 0 ? "3.0" : "2.0");
        p.insert("appver", QStringLiteral("1.0.%1").arg(i));
        p.insert("proxyurl", "");
        if (i % 2)
            p.insert("url", QStringLiteral("https://openmob.example.invalid/apps/%1.html").arg(i));
        else {
            p.insert("fullpkg",
                     QStringLiteral("https://openmob.example.invalid/cdn/%1.zip").arg(i));
            p.insert("md5", "0f343b0931126a20f133d67c2b018a3b");
        }
        urls.append(p);
    }
    QJsonObject result{{"minjs", "2.1"}, {"scrmode", 0}, {"empower", 1}, {"urls", urls}};
    return QJsonDocument(QJsonObject{{"status", 0}, {"result", result}})
        .toJson(QJsonDocument::Compact);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // atoi gives 0 for text that is not a number, so such an argument, like any count below 3,
    // becomes 3 rounds.
    const int rounds = argc > 1 ? std::max(3, atoi(argv[1])) : 15;

    const QStringList versions = {"1.2",         "1.2.0", "2",         "10",
                                  "1.10.3",      "1.9",   "3.0.0.1.2", "999999999.1",
                                  "1.2.3.4.5.6", "2.1a",  "",          "0.0.1"};
    const int calls = 20000;
    pair(
        "compareVersion", "QString::compare (same pairs)", rounds, calls,
        [&] {
            int sum = 0;
            // The second index moves one step every seven calls, so the pairs vary: i = 20
            // compares versions[8], "1.2.3.4.5.6", with versions[2], "2". The baseline must keep
            // the same index arithmetic for the ratio to hold.
            for (int i = 0; i < calls; ++i) {
                bool ok = false;
                sum += opensdk::compareVersion(versions[i % versions.size()],
                                               versions[(i / 7) % versions.size()], &ok);
            }
            g_sink = sum;
        },
        [&] {
            int sum = 0;
            for (int i = 0; i < calls; ++i)
                sum += versions[i % versions.size()].compare(versions[(i / 7) % versions.size()]);
            g_sink = sum;
        });

    const QByteArray reply = replyOf(1000);
    pair(
        "reply of 1000 packages to records", "JSON decode alone", rounds, 1,
        [&] {
            // Decoding is repeated here exactly as in the baseline, so the part of the ratio above
            // 1 is the cost of making records: 3 ms against 2 ms gives 1.50, or half the decoding
            // time again.
            const QVariantMap map = QJsonDocument::fromJson(reply).toVariant().toMap();
            const auto list = opensdk::parseAppLaunchInfos(map.value("result").toMap());
            g_sink = list.size();
        },
        [&] {
            const QVariantMap map = QJsonDocument::fromJson(reply).toVariant().toMap();
            g_sink = map.size();
        });
    std::printf("(%d rounds; the first line of each pair is per call, the reply pair per "
                "reply)\n",
                rounds);
    return 0;
}
