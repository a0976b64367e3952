#pragma once
// Disk identity queries: the ATA identify block of a drive, and the model, firmware
// revision and serial number that udev (or sysfs) knows for a disk. Disks are numbered
// from 0 in the order of osDiskNames().

#include <cstdint>
#include <string>
#include <vector>

// Whole disks of the machine ("sda", "nvme0n1", "vda", …), sorted by name: block devices
// backed by a device, without optical drives, loop, ram, zram or device-mapper nodes.
std::vector<std::string> osDiskNames();

enum OsIdentifyResult {
    OsIdentifyNoDrive = 0,     // no disk at that index, or it cannot be opened
    OsIdentifyUnsupported = 1, // the drive does not answer identify requests (not ATA)
    OsIdentifyFailed = 2,      // the drive took the request but it failed
    OsIdentifyOk = 3,          // block holds the 512-byte identify data
};
constexpr int OsIdentifyBlockSize = 512;

// Reads the ATA identify block (HDIO_GET_IDENTITY) of disk number index into block, which
// holds OsIdentifyBlockSize bytes: 256 words in the machine's byte order, as the drive sent
// them. The drive is opened read-only.
OsIdentifyResult osDiskIdentify(int index, unsigned char* block);

struct OsDiskProperties {
    std::string model;
    std::string firmware;
    std::string serial;
};

// The udev properties of disk number index (ID_MODEL, ID_REVISION, ID_SERIAL_SHORT), each
// falling back to the device's sysfs attribute when udev has no database entry. Values are
// the raw bytes with only a trailing newline removed; a missing one is empty. False when
// there is no disk at that index.
bool osDiskProperties(int index, OsDiskProperties* out);
