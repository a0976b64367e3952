/*
 * Finds the machine's hard disks through sysfs and queries one of them by its position in the
 * sorted list. Both queries turn the index into a kernel name first, then take different routes:
 * one sends an ATA identify request to the device node, the other asks udev and falls back to
 * sysfs attributes. No list is kept between calls, so an index holds only while the set of disks
 * stays the same.
 */
#include "kdiskidentity.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <libudev.h>
#include <linux/hdreg.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

const char kSysBlock[] = "/sys/block";

// A file that cannot be read gives an empty string. A device without a type attribute therefore
// passes the optical drive test in isWholeDisk.
std::string readFirstLine(const std::string& path)
{
    std::ifstream in(path);
    std::string line;
    if (in)
        std::getline(in, line);
    return line;
}

bool isWholeDisk(const std::string& name)
{
    const std::string base = std::string(kSysBlock) + "/" + name;
    struct stat st;
    // Loop, ram, zram, device-mapper and md nodes have no backing device.
    if (stat((base + "/device").c_str(), &st) != 0)
        return false;
    // SCSI peripheral type 5 is an optical drive, never a hard disk.
    return readFirstLine(base + "/device/type") != "5";
}

// The disks are listed again on each call. With sda and sdb present, index 1 gives "sdb", and 2 or
// -1 gives an empty name.
std::string diskName(int index)
{
    if (index < 0)
        return {};
    const std::vector<std::string> names = osDiskNames();
    return index < static_cast<int>(names.size()) ? names[static_cast<size_t>(index)]
                                                  : std::string();
}

// Takes the first non-empty value, trying the udev property and then the attributes in the given
// order. An attribute holding only newlines counts as empty, and the search goes on.
std::string firstValue(udev_device* dev, const char* property,
                       std::initializer_list<const char*> sysattrs)
{
    if (const char* value = udev_device_get_property_value(dev, property); value && *value)
        return value;
    for (const char* attr : sysattrs) {
        if (const char* value = udev_device_get_sysattr_value(dev, attr); value && *value) {
            std::string text(value);
            while (!text.empty() && text.back() == '\n')
                text.pop_back();
            if (!text.empty())
                return text;
        }
    }
    return {};
}

} // namespace

std::vector<std::string> osDiskNames()
{
    std::vector<std::string> names;
    DIR* dir = opendir(kSysBlock);
    if (!dir)
        return names;
    while (dirent* entry = readdir(dir)) {
        if (entry->d_name[0] == '.')
            continue;
        const std::string name(entry->d_name);
        if (isWholeDisk(name))
            names.push_back(name);
    }
    closedir(dir);
    // readdir promises no order, and the index depends on one. The sort compares text, so "sdaa"
    // comes before "sdb".
    std::sort(names.begin(), names.end());
    return names;
}

OsIdentifyResult osDiskIdentify(int index, unsigned char* block)
{
    const std::string name = diskName(index);
    if (name.empty() || !block)
        return OsIdentifyNoDrive;
    // Read-only is enough for the identify request; O_NONBLOCK keeps an empty
    // removable drive from stalling the open.
    const int fd = open(("/dev/" + name).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return OsIdentifyNoDrive;
    // The reply goes into a local buffer, so the caller's block is written only on success.
    unsigned char buffer[OsIdentifyBlockSize];
    std::memset(buffer, 0, sizeof buffer);
    OsIdentifyResult result = OsIdentifyOk;
    if (ioctl(fd, HDIO_GET_IDENTITY, buffer) != 0) {
        // errno is examined before close, which could overwrite it. The codes listed mean that the
        // request is not supported; others count as a failed request.
        switch (errno) {
        case ENOTTY:
        case EINVAL:
        case ENOMSG:
        case ENOSYS:
        case EOPNOTSUPP:
            result = OsIdentifyUnsupported;
            break;
        default:
            result = OsIdentifyFailed;
            break;
        }
    }
    close(fd);
    if (result == OsIdentifyOk)
        std::memcpy(block, buffer, sizeof buffer);
    return result;
}

bool osDiskProperties(int index, OsDiskProperties* out)
{
    const std::string name = diskName(index);
    if (name.empty() || !out)
        return false;
    *out = OsDiskProperties();
    udev* context = udev_new();
    // The disk exists even if udev is unavailable, so the result is true with empty strings; false
    // is kept for a missing disk or a null out.
    if (!context)
        return true;
    if (udev_device* dev = udev_device_new_from_subsystem_sysname(context, "block", name.c_str())) {
        out->model = firstValue(dev, "ID_MODEL", {"device/model"});
        out->firmware = firstValue(dev, "ID_REVISION", {"device/rev", "device/firmware_rev"});
        out->serial = firstValue(dev, "ID_SERIAL_SHORT", {"serial", "device/serial"});
        udev_device_unref(dev);
    }
    udev_unref(context);
    return true;
}
