// The operating-system side of the machine identity, on this machine: processor
// registers, the list of disks and what each query gives for an index out of range.

#include "kcpuid.h"
#include "kdiskidentity.h"

#include <QtTest>
#include <algorithm>

class TestHostIdentity : public QObject
{
    Q_OBJECT

private slots:
    void cpuid()
    {
#if defined(__i386__) || defined(__x86_64__)
        uint32_t eax = 0, ebx = 0, ecx = 0, edx = 0;
        QVERIFY(osCpuid(0, &eax, &ebx, &ecx, &edx));
        QVERIFY(eax >= 1); // leaf 1 exists on every processor that runs this
        QVERIFY(osCpuid(1, &eax, nullptr, nullptr, &edx));
        QVERIFY(eax != 0);
        // A basic leaf above the highest one is refused and leaves the registers alone.
        eax = 0xdeadbeef;
        QVERIFY(!osCpuid(0x0fffffff, &eax, nullptr, nullptr, nullptr));
        QCOMPARE(eax, 0xdeadbeefU);
#else
        QVERIFY(!osCpuid(1, nullptr, nullptr, nullptr, nullptr));
#endif
    }

    void diskNames()
    {
        const std::vector<std::string> names = osDiskNames();
        QVERIFY(std::is_sorted(names.begin(), names.end()));
        for (const std::string& name : names) {
            for (const char* virtualPrefix : {"loop", "ram", "zram", "dm-", "md", "sr"})
                QVERIFY2(name.rfind(virtualPrefix, 0) != 0, name.c_str());
        }
        for (int i = 0; i < int(names.size()); ++i) {
            OsDiskProperties disk;
            QVERIFY(osDiskProperties(i, &disk));
            qInfo("disk %d %s: model \"%s\", firmware \"%s\", serial \"%s\"", i, names[i].c_str(),
                  disk.model.c_str(), disk.firmware.c_str(), disk.serial.c_str());
            for (const std::string* value : {&disk.model, &disk.firmware, &disk.serial})
                QVERIFY(value->empty() || value->back() != '\n');
        }
    }

    void outOfRange()
    {
        const int count = int(osDiskNames().size());
        unsigned char block[OsIdentifyBlockSize] = {0x5a};
        QCOMPARE(osDiskIdentify(-1, block), OsIdentifyNoDrive);
        QCOMPARE(osDiskIdentify(count, block), OsIdentifyNoDrive);
        QCOMPARE(block[0], 0x5a); // untouched
        OsDiskProperties disk;
        QVERIFY(!osDiskProperties(count, &disk));
        QVERIFY(!osDiskProperties(-1, &disk));
        QVERIFY(!osDiskProperties(0, nullptr));
    }
};

QTEST_GUILESS_MAIN(TestHostIdentity)
#include "tst_hostidentity.moc"
