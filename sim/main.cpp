// servicesim: the simulator of the online services as a program.

#include "servicesim.h"
#include "simcredentials.h"
#include "simownpackages.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

void usage(std::ostream& out)
{
    // The manual servicesim(1) is made from this text (help2man): keep an option a line,
    // its description two spaces or more after it.
    out << "Usage: servicesim --port N [options]\n"
           "  or:  servicesim --make-certs DIR\n"
           "A loopback simulator of the online services of sheetapp and its "
           "plug-ins.\n"
           "\n"
           "Options:\n"
           "  --port N            listen on 127.0.0.1:N (0: any free port)\n"
           "  --tls CERT KEY      serve HTTPS with these PEM files\n"
           "  --credentials FILE  INI or JSON file with the four platform "
           "credentials\n"
           "  --port-file FILE    write the port once listening\n"
           "  --data DIR          extra files served under /cdn/\n"
           "  --app-package ID VERSION PATH  serve the folder or zip PATH as the "
           "test package\n"
           "                      VERSION of app ID (listed by /app/info; a "
           "folder is zipped\n"
           "                      anew at every listing); repeatable\n"
           "  --fault FAULT       PATH[@METHOD]=KIND[,KIND...]; KIND is "
           "delay:MS, status:CODE,\n"
           "                      malformed, drop, damage, once, gzipbomb:BYTES, "
           "endless,\n"
           "                      huge:BYTES, deep:LEVELS, headerflood:N, "
           "cookieflood:N or\n"
           "                      redirect:URL (with status:307 a 307). PATH may "
           "end with '*'.\n"
           "  --max-skew SECONDS  allowed clock distance of signed requests "
           "(default 900)\n"
           "  --quiet             no line per request\n"
           "  --make-certs DIR    write a test CA and a server certificate for "
           "127.0.0.1\n"
           "  -h, --help          show this help and exit\n"
           "  -v, --version       show the version and exit\n";
}

bool parseFault(const std::string& text, ServiceSim::Fault* f, std::string* error)
{
    const size_t eq = text.find('=');
    if (eq == std::string::npos || eq == 0) {
        *error = "expected PATH=KIND";
        return false;
    }
    std::string target = text.substr(0, eq);
    const size_t at = target.find('@');
    // Without "@" the method keeps the default of the Fault type.
    if (at != std::string::npos) {
        f->method = target.substr(at + 1);
        target = target.substr(0, at);
    }
    f->path = target;
    std::string kinds = text.substr(eq + 1);
    size_t start = 0;
    // The "<=" lets an empty last piece through, so "PATH=" and a trailing comma are rejected as
    // an unknown kind. After a normal last piece, start is one past the size and the loop ends.
    while (start <= kinds.size()) {
        size_t end = kinds.find(',', start);
        if (end == std::string::npos)
            end = kinds.size();
        const std::string kind = kinds.substr(start, end - start);
        // Only the first colon separates name and value, so the colons inside a URL stay in the
        // value.
        const size_t colon = kind.find(':');
        const std::string name = kind.substr(0, colon);
        const std::string value = colon == std::string::npos ? "" : kind.substr(colon + 1);
        // A kind that needs a value but has none matches no branch and ends in the error below.
        // Kinds add up in one fault; when one is repeated, the later value wins.
        if (name == "delay" && !value.empty())
            f->delayMs = atoi(value.c_str());
        else if (name == "status" && !value.empty())
            f->status = atoi(value.c_str());
        else if (name == "malformed")
            f->malformed = true;
        else if (name == "drop")
            f->drop = true;
        else if (name == "damage")
            f->damage = true;
        else if (name == "once")
            f->once = true;
        else if (name == "gzipbomb" && !value.empty())
            f->gzipBombBytes = strtoull(value.c_str(), nullptr, 10);
        else if (name == "endless")
            f->endless = true;
        else if (name == "huge" && !value.empty())
            f->hugeBodyBytes = strtoull(value.c_str(), nullptr, 10);
        else if (name == "deep" && !value.empty())
            f->deepJson = atoi(value.c_str());
        else if (name == "headerflood" && !value.empty())
            f->headerFlood = atoi(value.c_str());
        else if (name == "cookieflood" && !value.empty()) {
            // Uses the same counter as headerflood and only changes the name of the repeated
            // header, so of the two counts the later one counts.
            f->headerFlood = atoi(value.c_str());
            f->floodHeader = "Set-Cookie";
        } else if (name == "redirect" && !value.empty())
            f->redirect = value;
        else {
            *error = "unknown fault kind \"" + kind + "\"";
            return false;
        }
        start = end + 1;
    }
    return true;
}

bool writePortFile(const std::string& path, uint16_t port)
{
    // Written whole, then renamed, so a reader never sees half a number.
    const std::string tmp = path + ".tmp";
    {
        // The inner block closes the stream before the rename, so the number has left the stream's
        // buffer by the time the file gets its final name.
        std::ofstream out(tmp, std::ios::trunc);
        if (!out)
            return false;
        out << port << "\n";
        if (!out)
            return false;
    }
    // The temporary file lies beside the target, so both are on the same file system and the
    // rename replaces an older file in one step.
    return rename(tmp.c_str(), path.c_str()) == 0;
}

// What the command line asks for.
struct Args {
    ServiceSim::Options options;
    int port = -1;
    std::string portFile, credentialsFile;
    std::vector<ServiceSim::Fault> faults;
};

bool parsePort(const std::string& v, int* port)
{
    char* end = nullptr;
    const long n = strtol(v.c_str(), &end, 10);
    if (v.empty() || *end || n < 0 || n > 65535) {
        std::cerr << "servicesim: bad port \"" << v << "\"\n";
        return false;
    }
    *port = static_cast<int>(n);
    return true;
}

int makeCertificates(const std::string& dir)
{
    mkdir(dir.c_str(), 0755);
    std::string error;
    if (!ServiceSim::makeTestCertificates(dir, &error)) {
        std::cerr << "servicesim: " << error << "\n";
        return 1;
    }
    std::cout << "servicesim: wrote ca.pem, ca.key, server.pem and server.key to " << dir << "\n";
    return 0;
}

// Reads the command line into *args; -1 to go on, else the exit code.
int parseArgs(int argc, char** argv, Args* args)
{
    ServiceSim::Options& options = args->options;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto next = [&](const char* what) -> std::string {
            if (i + 1 >= argc) {
                std::cerr << "servicesim: " << a << " needs " << what << "\n";
                exit(2);
            }
            return argv[++i];
        };
        if (a == "--port") {
            if (!parsePort(next("a port number"), &args->port))
                return 2;
        } else if (a == "--tls") {
            options.certFile = next("a certificate file");
            options.keyFile = next("a key file");
        } else if (a == "--credentials") {
            args->credentialsFile = next("a file");
        } else if (a == "--port-file") {
            args->portFile = next("a file");
        } else if (a == "--data") {
            options.dataDir = next("a folder");
        } else if (a == "--app-package") {
            ServiceSim::OwnPackage p;
            p.appId = next("an app id, a version and a folder or zip");
            p.version = next("a version and a folder or zip");
            p.path = next("a folder or zip");
            options.ownPackages.push_back(p);
        } else if (a == "--fault") {
            ServiceSim::Fault f;
            std::string error;
            if (!parseFault(next("a fault"), &f, &error)) {
                std::cerr << "servicesim: --fault: " << error << "\n";
                return 2;
            }
            args->faults.push_back(f);
        } else if (a == "--max-skew") {
            options.maxClockSkewSeconds = atoll(next("seconds").c_str());
        } else if (a == "--quiet") {
            options.printLog = false;
        } else if (a == "--make-certs") {
            return makeCertificates(next("a folder"));
        } else if (a == "--help" || a == "-h") {
            usage(std::cout);
            return 0;
        } else if (a == "--version" || a == "-v") {
            std::cout << "servicesim " SERVICESIM_VERSION "\n";
            return 0;
        } else {
            std::cerr << "servicesim: unknown argument \"" << a << "\"\n";
            usage(std::cerr);
            return 2;
        }
    }
    return -1;
}

void printBanner(const ServiceSim& sim, const ServiceSim::Options& options)
{
    const ServiceSim::Credentials& c = options.credentials;
    std::cout << "servicesim listening on " << sim.baseUrl() << "\n"
              << "  cloud-platform credentials: "
              << (c.cloudAccessId.empty() || c.cloudSecretKey.empty() ? "none (signatures refused)"
                                                                      : "set")
              << "\n  open-platform credentials: "
              << (c.openAccessId.empty() || c.openSecretKey.empty() ? "none (signatures refused)"
                                                                    : "set")
              << "\n  demo accounts:";
    for (const ServiceSim::DemoUser& u : ServiceSim::demoUsers())
        std::cout << " " << u.userId;
    std::cout << " (see the README)\n";
    for (const ServiceSim::OwnPackage& p : options.ownPackages) {
        std::string zip, error;
        simown::readPackage(p.path, &zip, &error);
        std::cout << "  app package " << p.appId << " " << p.version << ": " << p.path << " ("
                  << zip.size() << " bytes, md5 " << ServiceSim::md5Hex(zip) << ")\n";
    }
    std::cout << std::flush;
}

} // namespace

int main(int argc, char** argv)
{
    Args args;
    args.options.printLog = true;
    const int parsed = parseArgs(argc, argv, &args);
    if (parsed >= 0)
        return parsed;
    ServiceSim::Options& options = args.options;
    if (args.port < 0) {
        usage(std::cerr);
        return 2;
    }
    if (!args.credentialsFile.empty()) {
        std::string error, warning;
        if (!simcredentials::load(args.credentialsFile, &options.credentials, &error, &warning)) {
            std::cerr << "servicesim: " << error << "\n";
            return 1;
        }
        if (!warning.empty())
            std::cerr << "servicesim: warning: " << warning << "\n";
    }

    // Signals are taken by sigwait below; block them before any thread starts.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    signal(SIGPIPE, SIG_IGN);

    ServiceSim sim(options);
    for (const ServiceSim::Fault& f : args.faults)
        sim.addFault(f);
    if (!sim.start(static_cast<uint16_t>(args.port))) {
        std::cerr << "servicesim: " << sim.lastError() << "\n";
        return 1;
    }
    printBanner(sim, options);
    if (!args.portFile.empty() && !writePortFile(args.portFile, sim.port())) {
        std::cerr << "servicesim: cannot write " << args.portFile << "\n";
        sim.stop();
        return 1;
    }

    int sig = 0;
    sigwait(&signals, &sig);
    std::cout << "servicesim: stopping\n" << std::flush;
    sim.stop();
    return 0;
}
