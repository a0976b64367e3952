// The installation record and the machine code: the formats on byte fixtures, the order
// of the disk queries, the cache and the bounded wait for the disk worker.

#include "core/kinstallinfo.h"
#include "core/kmachineformat.h"
#include "core/kmachineidentity.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QtTest>
#include <atomic>
#include <future>

using namespace tmplhost;

namespace
{

// An identify block as a drive sends it: strings space-padded to their field, two
// characters per 16-bit word with the first one in the high byte (little-endian words).
QByteArray identifyBlock(const QByteArray& model, const QByteArray& firmware,
                         const QByteArray& serial)
{
    // Bytes outside the three fields stay zero.
    QByteArray block(machineid::kIdentifyBlockSize, '\0');
    // Pads or cuts the text to the field, then swaps each pair: "EXT0" is stored as "XE0T".
    // Lengths must be even, because the loop reads text[i + 1].
    auto put = [&block](int offset, int length, QByteArray text) {
        text = text.leftJustified(length, ' ', true);
        for (int i = 0; i < length; i += 2) {
            block[offset + i] = text[i + 1];
            block[offset + i + 1] = text[i];
        }
    };
    // Offsets and lengths are in bytes: the serial at 20 is word 10, the firmware at 46 is word 23
    // and the model at 54 is word 27.
    put(20, 20, serial);
    put(46, 8, firmware);
    put(54, 40, model);
    return block;
}

// The pointer is into the array's own storage, so it is good only while the block lives unchanged.
const unsigned char* bytes(const QByteArray& block)
{
    return reinterpret_cast<const unsigned char*>(block.constData());
}

// A machine whose sources count their calls.
struct FakeMachine {
    std::atomic<int> cpuidCalls{0};
    // Atomic because the property source runs on the disk worker while the test reads the count
    // from its own thread.
    std::atomic<int> propertyCalls{0};
    QVector<int> drivesAsked;
    QVector<OsIdentifyResult> driveResults{OsIdentifyNoDrive, OsIdentifyNoDrive, OsIdentifyNoDrive,
                                           OsIdentifyNoDrive};
    QByteArray identify = identifyBlock("Samsung SSD 860", "EXT0", "S3Z9NB0K123456");
    QVector<KDiskProperties> disks;

    // The functions capture this, so the FakeMachine must outlive every identity built from them
    // and any worker still calling them.
    KMachineSource source()
    {
        KMachineSource s;
        s.cpuidLeaf1 = [this](quint32* eax, quint32* edx) {
            ++cpuidCalls;
            *eax = 0x000906ea;
            *edx = 0xbfebfbff;
            return true;
        };
        s.identify = [this](int drive, unsigned char* block) {
            drivesAsked.append(drive);
            // A drive beyond the list reads as missing, so a test may list fewer results than
            // there are drives asked.
            const OsIdentifyResult result = driveResults.value(drive, OsIdentifyNoDrive);
            // The block is written only on success; for other results the caller's buffer is left
            // as it was.
            if (result == OsIdentifyOk)
                std::memcpy(block, identify.constData(), size_t(identify.size()));
            return result;
        };
        s.diskProperties = [this](int index, KDiskProperties* out) {
            ++propertyCalls;
            // False marks the end of the disk list. A disk without a serial still returns true, so
            // the search can go on past it.
            if (index >= disks.size())
                return false;
            *out = disks[index];
            return true;
        };
        return s;
    }
};

// The registers that FakeMachine reports, as text: edx bfebfbff first, then eax 000906ea, in
// lower-case hex.
const QByteArray kCpuPart("bfebfbff000906ea");

} // namespace

class TestMachineIdentity : public QObject
{
    Q_OBJECT

private slots:
    void processorPart_data()
    {
        QTest::addColumn<bool>("hasCpuid");
        QTest::addColumn<quint32>("eax");
        QTest::addColumn<quint32>("edx");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("edx first") << true << 0x000906eaU << 0xbfebfbffU << kCpuPart;
        // Each register takes eight digits: edx 0x20 gives 00000020 and eax 0x1 gives 00000001.
        // Without the padding, different register pairs could give the same text.
        QTest::newRow("leading zeros") << true << 0x1U << 0x20U << QByteArray("0000002000000001");
        // The registers are non-zero here to show that they are ignored when there is no cpuid;
        // the part keeps its 16 characters.
        QTest::newRow("no cpuid") << false << 0x1234U << 0x5678U << QByteArray(16, '0');
    }
    void processorPart()
    {
        QFETCH(bool, hasCpuid);
        QFETCH(quint32, eax);
        QFETCH(quint32, edx);
        QFETCH(QByteArray, expected);
        QCOMPARE(machineid::processorPart(hasCpuid, eax, edx), expected);
    }

    // The text has fixed columns: four characters of model, four of firmware and twenty of serial,
    // 28 in all, each padded with spaces. Without a serial the whole text is empty, whatever the
    // other two hold.
    void propertyDiskText_data()
    {
        QTest::addColumn<QByteArray>("model");
        QTest::addColumn<QByteArray>("firmware");
        QTest::addColumn<QByteArray>("serial");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("example") << QByteArray("ST500") << QByteArray("CC45")
                                 << QByteArray("Z3T0ABCD")
                                 << QByteArray("ST50CC45Z3T0ABCD") + QByteArray(12, ' ');
        // "AB" fills up to four characters and the missing firmware becomes four spaces, so the
        // serial still starts at column 8.
        QTest::newRow("short model, no firmware")
            << QByteArray("AB") << QByteArray() << QByteArray("SER")
            << QByteArray("AB      SER") + QByteArray(17, ' ');
        // The 24-character serial loses "KLMN". The space in "WDC " is the model's own fourth
        // character, not padding.
        QTest::newRow("long serial cut at 20")
            << QByteArray("WDC WD10") << QByteArray("01.01A01")
            << QByteArray("0123456789ABCDEFGHIJKLMN") << QByteArray("WDC 01.00123456789ABCDEFGHIJ");
        // The explicit length 6 keeps the bytes after the zero in the fixture; a plain literal
        // would stop at "S" and not test the cut.
        QTest::newRow("model ends at a zero byte")
            << QByteArray("S\0T500", 6) << QByteArray("FW") << QByteArray("X")
            << QByteArray("S   FW  X") + QByteArray(19, ' ');
        QTest::newRow("no serial")
            << QByteArray("ST500") << QByteArray("CC45") << QByteArray() << QByteArray();
        QTest::newRow("serial empty before a zero byte")
            << QByteArray("ST500") << QByteArray("CC45") << QByteArray("\0Z3", 3) << QByteArray();
    }
    void propertyDiskText()
    {
        QFETCH(QByteArray, model);
        QFETCH(QByteArray, firmware);
        QFETCH(QByteArray, serial);
        QFETCH(QByteArray, expected);
        QCOMPARE(machineid::propertyDiskText(model, firmware, serial), expected);
    }

    // Same columns as the property text, but the fields are read from swapped words. Padding here
    // comes from the drive's own spaces, so a field cut short by a zero byte is not filled up
    // again.
    void identifyBlockText_data()
    {
        QTest::addColumn<QByteArray>("block");
        QTest::addColumn<QByteArray>("expected");
        const QByteArray paddedSerial = QByteArray("S3Z9NB0K123456").leftJustified(20, ' ');
        QTest::newRow("example") << identifyBlock("Samsung SSD", "EXT0", "S3Z9NB0K123456")
                                 << QByteArray("SamsEXT0") + paddedSerial;
        QTest::newRow("short firmware") << identifyBlock("ST1000DM003", "CC", "Z1D")
                                        << QByteArray("ST10CC  Z1D") + QByteArray(17, ' ');

        QByteArray zeroModel = identifyBlock("", "EXT0", "S3Z9NB0K123456");
        // The builder pads an empty model with spaces, so the field has to be zeroed by hand. A
        // zeroed model adds nothing at all and the firmware moves to the front, unlike the empty
        // firmware in the property text, which keeps its four spaces.
        std::memset(zeroModel.data() + 54, 0, 40);
        QTest::newRow("blank model") << zeroModel << QByteArray("EXT0") + paddedSerial;

        // The low byte of the serial's third word holds its second character ("F"): a
        // zero there ends the serial after the swap, not before it.
        QByteArray cutSerial = identifyBlock("Samsung SSD", "EXT0", "ABCDEFGH");
        cutSerial[20 + 4] = '\0';
        // Byte 24 would have been "F" and byte 25 is "E". Swapping first gives "ABCDE" and then
        // the zero; cutting first would lose the "E". No spaces follow, so the text is 13
        // characters long.
        QTest::newRow("serial ends at a zero byte") << cutSerial << QByteArray("SamsEXT0ABCDE");
        // An empty result matters to diskSignature, which then turns to the disk properties.
        QTest::newRow("empty block")
            << QByteArray(machineid::kIdentifyBlockSize, '\0') << QByteArray();
    }
    void identifyBlockText()
    {
        QFETCH(QByteArray, block);
        QFETCH(QByteArray, expected);
        QCOMPARE(machineid::identifyBlockText(bytes(block)), expected);
    }

    // The fixture builder lays words out as a drive does; pin that down on raw bytes.
    void identifyFixtureLayout()
    {
        const QByteArray block = identifyBlock("Samsung SSD", "EXT0", "1");
        QCOMPARE(block.mid(54, 4), QByteArray("aSsm"));
        QCOMPARE(block.mid(46, 4), QByteArray("XE0T"));
        // With one character the padding space comes first in memory, because the second character
        // of a pair takes the lower address.
        QCOMPARE(block.mid(20, 2), QByteArray(" 1"));
    }

    // The expected codes are fixed values. A change to the hash, to the order of the parts or to
    // their padding changes the code of existing machines, and these rows then fail.
    void machineCodeOf_data()
    {
        QTest::addColumn<QByteArray>("cpu");
        QTest::addColumn<QByteArray>("disk");
        QTest::addColumn<QString>("expected");
        const QByteArray disk = QByteArray("ST50CC45Z3T0ABCD") + QByteArray(12, ' ');
        QTest::newRow("processor and disk")
            << kCpuPart << disk << "1DFE17A8B1F768CEF9211468D2997394";
        // The processor part is lower case in both rows, so matching codes show that the disk
        // text's case has no effect.
        QTest::newRow("upper-cased before hashing")
            << kCpuPart << disk.toLower() << "1DFE17A8B1F768CEF9211468D2997394";
        // This code comes back in hangingPropertyQuery, where the disk text arrives too late to be
        // used.
        QTest::newRow("processor only")
            << kCpuPart << QByteArray() << "7087337DC0F6A2AE3FC0B3E32684F6DD";
        QTest::newRow("no cpuid, no disk")
            << QByteArray(16, '0') << QByteArray() << "1E4A1B03D1B6CD8A174A826F76E009F4";
    }
    void machineCodeOf()
    {
        QFETCH(QByteArray, cpu);
        QFETCH(QByteArray, disk);
        QFETCH(QString, expected);
        QCOMPARE(machineid::machineCodeOf(cpu, disk), expected);
    }

    // Drives are tried in turn: missing or non-ATA ones are skipped, a failed identify
    // ends the query, and only an empty identify text falls back to the properties.
    void diskSignatureOrder_data()
    {
        QTest::addColumn<QVector<int>>("results");
        QTest::addColumn<QVector<int>>("asked");
        QTest::addColumn<bool>("fromIdentify");
        QTest::newRow("third drive answers")
            << QVector<int>{OsIdentifyNoDrive, OsIdentifyUnsupported, OsIdentifyOk}
            << QVector<int>{0, 1, 2} << true;
        // Drive 2 would answer, but the failure at drive 1 ends the query before it is asked; the
        // signature then comes from the properties.
        QTest::newRow("failure stops")
            << QVector<int>{OsIdentifyUnsupported, OsIdentifyFailed, OsIdentifyOk}
            << QVector<int>{0, 1} << false;
        // The empty list makes every drive read as missing, and exactly drives 0 to 3 are tried.
        QTest::newRow("no drive at all") << QVector<int>{} << QVector<int>{0, 1, 2, 3} << false;
        QTest::newRow("fifth drive is never asked")
            << QVector<int>{OsIdentifyNoDrive, OsIdentifyNoDrive, OsIdentifyNoDrive,
                            OsIdentifyNoDrive, OsIdentifyOk}
            << QVector<int>{0, 1, 2, 3} << false;
    }
    void diskSignatureOrder()
    {
        QFETCH(QVector<int>, results);
        QFETCH(QVector<int>, asked);
        QFETCH(bool, fromIdentify);
        FakeMachine machine;
        // The default list already holds four missing drives, so it must be emptied or the row's
        // results would land at index 4 and up.
        machine.driveResults.clear();
        for (int r : results)
            machine.driveResults.append(OsIdentifyResult(r));
        machine.disks = {{"ST500", "CC45", ""}, {"ST500", "CC45", "Z3T0ABCD"}};
        KMachineIdentity identity(machine.source());
        const QByteArray signature = identity.diskSignature();
        QCOMPARE(machine.drivesAsked, asked);
        if (fromIdentify) {
            QCOMPARE(signature.left(8), QByteArray("SamsEXT0"));
            // The properties may be slow or hang, so they must not be touched once a drive has
            // answered.
            QCOMPARE(machine.propertyCalls.load(), 0);
        } else {
            // The first disk has no serial: the second one is taken.
            QCOMPARE(signature, QByteArray("ST50CC45Z3T0ABCD") + QByteArray(12, ' '));
        }
    }

    void machineCodeIsCached()
    {
        FakeMachine machine;
        machine.disks = {{"ST500", "CC45", "Z3T0ABCD"}};
        KMachineIdentity identity(machine.source());
        QCOMPARE(identity.machineCode(), QStringLiteral("1DFE17A8B1F768CEF9211468D2997394"));
        QCOMPARE(identity.machineCode(), QStringLiteral("1DFE17A8B1F768CEF9211468D2997394"));
        QCOMPARE(machine.cpuidCalls.load(), 1);
        // Four, not eight: the second call did not go through the drives again.
        QCOMPARE(machine.drivesAsked.size(), 4);
    }

    // A property query that hangs holds the caller only for the wait; the code is then
    // the processor-only one for good. The worker, once released, still fills the buffer,
    // and a later disk query takes it from there without another worker.
    void hangingPropertyQuery()
    {
        // The promise holds the worker inside the property query for as long as the test wants, so
        // the order of events does not depend on timing.
        std::promise<void> release;
        std::shared_future<void> released = release.get_future().share();
        auto calls = std::make_shared<std::atomic<int>>(0);
        FakeMachine machine;
        KMachineSource source = machine.source();
        // Captures by value: the worker may still be running when the test function's locals are
        // gone.
        source.diskProperties = [released, calls](int index, KDiskProperties* out) {
            ++*calls;
            released.wait();
            // Only disk 0 exists, so a search that went on past it would also raise the call count
            // checked below.
            if (index > 0)
                return false;
            *out = {"ST500", "CC45", "Z3T0ABCD"};
            return true;
        };
        // The second argument is the longest wait for the worker, in milliseconds.
        KMachineIdentity identity(source, 300);

        QElapsedTimer clock;
        clock.start();
        QCOMPARE(identity.machineCode(), QStringLiteral("7087337DC0F6A2AE3FC0B3E32684F6DD"));
        const qint64 waited = clock.elapsed();
        // The lower bound shows that the caller did wait, with 50 ms of slack for timers. The
        // upper bound is loose for busy machines, yet still catches a caller that waits for the
        // worker to finish.
        QVERIFY2(waited >= 250 && waited < 5000, qPrintable(QString::number(waited)));
        // Must be checked before the release, while the worker is certain to be still blocked.
        QCOMPARE(identity.bufferedText(), QByteArray());

        release.set_value();
        // The worker fills the buffer on its own thread, so the test polls for the text instead of
        // reading it once.
        QTRY_COMPARE(identity.bufferedText(), QByteArray("ST50CC45Z3T0ABCD") + QByteArray(12, ' '));
        QCOMPARE(identity.propertyText(), identity.bufferedText());
        // One call in all: the worker stopped at the first disk that gave a text, and propertyText
        // used the buffer.
        QCOMPARE(calls->load(), 1);
        // The buffer now holds a disk text, but the code must not change within a run once it has
        // been given out.
        QCOMPARE(identity.machineCode(), QStringLiteral("7087337DC0F6A2AE3FC0B3E32684F6DD"));
    }

    // The worker outlives the identity that started it without touching freed memory.
    void workerOutlivesIdentity()
    {
        std::promise<void> release;
        std::shared_future<void> released = release.get_future().share();
        auto finished = std::make_shared<std::atomic<bool>>(false);
        {
            // The cpuid and identify functions stay unset, since propertyText needs only the disk
            // properties.
            KMachineSource source;
            source.diskProperties = [released, finished](int index, KDiskProperties* out) {
                released.wait();
                *out = {"M", "F", "S"};
                finished->store(index == 0);
                return index == 0;
            };
            // The inner scope ends this object while its worker is still blocked. The release
            // comes after the scope, so the worker stores its result when the identity is already
            // gone.
            KMachineIdentity identity(source, 50);
            QCOMPARE(identity.propertyText(), QByteArray());
        }
        release.set_value();
        // Waiting here keeps the test from ending before the worker has come back from the query.
        QTRY_VERIFY(finished->load());
    }

    // The real values differ from machine to machine, so only the shape of the code (32 upper-case
    // hex digits) and its stability can be checked. The parts are logged to help explain an
    // unexpected code.
    void thisMachine()
    {
        const QString code = tmplhost::machineCode();
        QVERIFY2(QRegularExpression(QStringLiteral("^[0-9A-F]{32}$")).match(code).hasMatch(),
                 qPrintable(code));
        QCOMPARE(tmplhost::machineCode(), code);
        qInfo("processor part %s, disk part \"%s\"",
              KMachineIdentity::instance().processorPart().constData(),
              KMachineIdentity::instance().diskSignature().constData());
    }

    void installRecord()
    {
        // Indexed by the detail kind, so each kind the record asks for must be below 8.
        int detailCalls[8] = {};
        int versionCalls = 0;
        QString deviceKey;
        // Lives on the stack, so Release must not delete it; the fixed counts of AddRef and
        // Release only satisfy the interface.
        struct Info : IKUserInformation {
            // A local struct cannot use the function's local variables, so the counter is reached
            // through a pointer set after construction.
            int* calls;
            HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
            ULONG AddRef() override { return 2; }
            ULONG Release() override { return 1; }
            HRESULT get_Version(BSTR* out) override
            {
                ++*calls;
                *out = SysAllocString(u"12.1.0.17");
                return S_OK;
            }
        } info;
        info.calls = &versionCalls;

        KInstallSource source;
        source.getCollectDetail = [&](int kind, BSTR* out) {
            ++detailCalls[kind];
            // The count 9 covers "dist", the zero and "junk". SysAllocString would stop at the
            // zero, and the record's own cut would go untested.
            if (kind == KCollectDetailChannel)
                *out = SysAllocStringLen(u"dist\0junk", 9); // read up to the zero
            else if (kind == KCollectDetailDeviceKey && !deviceKey.isEmpty())
                *out = SysAllocString(reinterpret_cast<const OLECHAR*>(deviceKey.utf16()));
        };
        source.getUserInformation = [&](IKUserInformation** out) {
            *out = &info;
            return 0;
        };
        KInstallInfo record(source);
        QCOMPARE(record.channel(), QStringLiteral("dist"));
        QCOMPARE(record.version(), QStringLiteral("12.1.0.17"));
        // Asked a second time so that the count of 1 below proves the value was kept.
        QCOMPARE(record.channel(), QStringLiteral("dist"));
        QCOMPARE(detailCalls[KCollectDetailChannel], 1);
        QCOMPARE(versionCalls, 1);

        // No key yet: asked again on every call, until one arrives; then never again.
        QCOMPARE(record.deviceKey(), QString());
        QCOMPARE(record.deviceKey(), QString());
        // Two calls, two queries: an empty key is not remembered, because the host may still make
        // one later.
        QCOMPARE(detailCalls[KCollectDetailDeviceKey], 2);
        deviceKey = QStringLiteral("4b1c2d3e");
        QCOMPARE(record.deviceKey(), deviceKey);
        // The source now gives another key, but the record keeps the first one it received, so the
        // key stays the same for the life of the record.
        deviceKey = QStringLiteral("changed");
        QCOMPARE(record.deviceKey(), QStringLiteral("4b1c2d3e"));
        QCOMPARE(detailCalls[KCollectDetailDeviceKey], 3);
    }

    void installRecordWithoutHostValues()
    {
        KInstallSource source;
        int versionAsked = 0;
        // Leaves the output alone, so the record must read its own initial value as no text.
        source.getCollectDetail = [](int, BSTR*) {};
        source.getUserInformation = [&](IKUserInformation** out) {
            ++versionAsked;
            *out = nullptr;
            return int(E_FAIL);
        };
        KInstallInfo record(source);
        QCOMPARE(record.channel(), QString());
        QCOMPARE(record.version(), QString());
        QCOMPARE(record.deviceKey(), QString());
        // A failed query gives an empty version and is not repeated within the call.
        QCOMPARE(versionAsked, 1);
        // With no functions set at all, the record must answer with an empty text instead of
        // calling them.
        KInstallInfo empty{KInstallSource{}};
        QCOMPARE(empty.deviceKey(), QString());
    }
};

QTEST_GUILESS_MAIN(TestMachineIdentity)
#include "tst_machineidentity.moc"
