#pragma once
// The pieces of one job, work(0) … work(count - 1), run on the calling thread and on
// whichever threads of the global pool are free, in the order they are claimed. The
// caller runs every piece no other thread has claimed and waits only for pieces that
// running threads have begun, so a full pool, or a caller that is itself a pool thread,
// only makes it slower. (QtConcurrent's blocking calls can wait for a helper queued
// behind the very tasks that wait.)

#include <QSharedPointer>
#include <QtGlobal>

#include <cstddef>
#include <functional>

class KPoolPieces
{
    Q_DISABLE_COPY(KPoolPieces)

public:
    // Starts the helpers; work must stay callable until the last piece has run.
    KPoolPieces(size_t count, std::function<void(size_t)> work);
    // Claims nothing more and waits for the pieces already begun.
    ~KPoolPieces();

    // Returns once piece k has run, running unclaimed pieces meanwhile. Rethrows the
    // first exception a piece threw.
    void waitFor(size_t k);
    // Every piece.
    void waitForAll();

    static void run(size_t count, std::function<void(size_t)> work);

    // How many threads may run pieces at once, the caller's included: jobs cut into a few
    // pieces a thread even out their lengths.
    static size_t threads();

private:
    struct State;
    // Qt's shared pointer: the standard one's type information would be exported from
    // this library into every plug-in's dynamic symbols.
    QSharedPointer<State> m_state;
};
