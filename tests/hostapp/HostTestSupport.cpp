/*
 * Carries the POSIX side of the test support: a mkdtemp folder removed through the shell, folder
 * listings, gpsbabel read through popen, and TZ switched for a scope, with tzset called after each
 * change so local-time conversions follow it.
 */
#include "tests/hostapp/HostTestSupport.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "hostapp/TimeText.h"

namespace hostapp::test {

TempDir::TempDir() {
    const char* base = std::getenv("TMPDIR");
    // An empty TMPDIR falls back to /tmp; mkdtemp replaces the XXXXXX in place.
    std::string tmpl = std::string(base && *base ? base : "/tmp") + "/trassant-host-test-XXXXXX";
    if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp");
    path_ = tmpl;
}

TempDir::~TempDir() {
    // chmod comes first so that folders a test made unwritable can still be removed; the exit code
    // is dropped so the destructor never throws.
    const std::string cmd = "chmod -R u+rwx '" + path_ + "' 2>/dev/null; rm -rf '" + path_ + "'";
    [[maybe_unused]] int rc = std::system(cmd.c_str());
}

std::string TempDir::File(const std::string& name) const {
    return path_ + "/" + name;
}

std::vector<std::string> TempDir::Names() const {
    return TempDirNames(path_);
}

// A folder that cannot be opened gives an empty list; the sort makes the order independent of
// readdir.
std::vector<std::string> TempDirNames(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* d = ::opendir(folder.c_str())) {
        while (dirent* e = ::readdir(d))
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
                names.push_back(e->d_name);
        ::closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

ReadBack ReadWithGpsbabel(const std::string& path, bool plt) {
    ReadBack r;
    // A .plt is read as OziExplorer text with UTF-8 names and anything else as KML; stderr joins
    // stdout so that a failure carries gpsbabel's message.
    const std::string cmd = std::string("gpsbabel -t -i ") + (plt ? "ozi,codec=UTF-8" : "kml") +
                            " -f '" + path + "' -o gpx -F - 2>&1";
    FILE* p = ::popen(cmd.c_str(), "r");
    if (!p) {
        r.error = "popen";
        return r;
    }
    std::string out;
    char buf[65536];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;)
        out.append(buf, n);
    const int rc = ::pclose(p);
    if (rc != 0) {
        r.error = "gpsbabel: " + out;
        return r;
    }
    return PointsOfGpx(out);
}

ScopedZone::ScopedZone(const char* tz) {
    // The old value is kept only if TZ was set, so the destructor can tell restoring it from
    // unsetting it.
    if (const char* old = std::getenv("TZ")) old_ = old;
    ::setenv("TZ", tz, 1);
    ::tzset();
}

ScopedZone::~ScopedZone() {
    if (old_)
        ::setenv("TZ", old_->c_str(), 1);
    else
        ::unsetenv("TZ");
    ::tzset();
}

} // namespace hostapp::test
