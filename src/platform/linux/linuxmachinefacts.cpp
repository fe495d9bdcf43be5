/*
 * Answers questions about the machine from system calls, small text files and the route and
 * adapter objects passed in. Nothing is cached here: each method asks its sources again on every
 * call, so a new host name shows at the next call. A source that cannot be read gives an empty
 * string or std::nullopt, except in the OS name, which still carries its word-size suffix.
 */
#include "platform/linux/linuxmachinefacts.h"

#include "platform/linux/atomicfile.h"
#include "platform/linux/invokinguser.h"

#include <QList>
#include <arpa/inet.h>
#include <netdb.h>
#include <sys/utsname.h>
#include <unistd.h>

namespace lumvex::platform {

namespace {

// os-release(5) is a short list of assignments; the machine id is one line of 32 digits.
constexpr qint64 kMaxOsReleaseBytes = 64 * 1024;
constexpr qint64 kMaxMachineIdFileBytes = 4096;

// The value of an os-release assignment: quotes removed, backslash escapes resolved.
QByteArray unquote(QByteArray value)
{
    value = value.trimmed();
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front()) {
        const char quote = value.front();
        value = value.mid(1, value.size() - 2);
        // Escapes are resolved only inside double quotes: "a\"b" becomes a"b, while a
        // single-quoted value keeps its backslashes. A backslash at the very end has nothing to
        // escape and stays.
        if (quote == '"') {
            QByteArray out;
            for (qsizetype i = 0; i < value.size(); ++i) {
                if (value[i] == '\\' && i + 1 < value.size())
                    ++i;
                out += value[i];
            }
            value = out;
        }
    }
    return value;
}

} // namespace

LinuxMachineFacts::LinuxMachineFacts(RouteTable& routes, Adapters& adapters)
    : LinuxMachineFacts(routes, adapters, Files())
{
}

LinuxMachineFacts::LinuxMachineFacts(RouteTable& routes, Adapters& adapters, Files files)
    : m_routes(routes), m_adapters(adapters), m_files(std::move(files))
{
}

std::optional<QString> LinuxMachineFacts::ResolveIPv4(const QString& name)
{
    QByteArray host = name.toUtf8();
    // An empty name stands for this host. The buffer's last byte is withheld from the call, so the
    // text stays terminated even when the name is cut.
    if (host.isEmpty()) {
        char local[256] = {};
        if (::gethostname(local, sizeof local - 1) != 0)
            return std::nullopt;
        host = local;
    }
    addrinfo hints{};
    hints.ai_family = AF_INET;
    // Naming one socket type keeps the resolver from listing each address once per type.
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* result = nullptr;
    if (::getaddrinfo(host.constData(), nullptr, &hints, &result) != 0 || !result)
        return std::nullopt;
    std::optional<QString> address;
    for (addrinfo* ai = result; ai && !address; ai = ai->ai_next) {
        if (ai->ai_family != AF_INET)
            continue;
        char text[INET_ADDRSTRLEN] = {};
        const auto* sin = reinterpret_cast<const sockaddr_in*>(ai->ai_addr);
        if (::inet_ntop(AF_INET, &sin->sin_addr, text, sizeof text))
            address = QString::fromLatin1(text);
    }
    ::freeaddrinfo(result);
    return address;
}

QString LinuxMachineFacts::ProductName(const QByteArray& osRelease)
{
    QByteArray pretty, plain;
    for (const QByteArray& line : osRelease.split('\n')) {
        // Both tests look at the start of the line, so NAME= cannot match a PRETTY_NAME line. A
        // repeated key takes its last value.
        if (line.startsWith("PRETTY_NAME="))
            pretty = unquote(line.mid(12));
        else if (line.startsWith("NAME="))
            plain = unquote(line.mid(5));
    }
    return QString::fromUtf8(pretty.isEmpty() ? plain : pretty);
}

bool LinuxMachineFacts::Is64BitMachine(const QByteArray& machine)
{
    // x86_64, aarch64 and ppc64le carry the digits; s390x and alpha are 64-bit without them. i686
    // and armv7l give false.
    return machine.contains("64") || machine == "s390x" || machine == "alpha";
}

QString LinuxMachineFacts::OsDisplayName()
{
    auto release = ReadWholeFile(m_files.osRelease, kMaxOsReleaseBytes);
    // The fallback is read when the first file cannot be, not when that file merely lacks a name.
    if (!release)
        release = ReadWholeFile(m_files.osReleaseFallback, kMaxOsReleaseBytes);
    utsname uts{};
    const bool is64 = ::uname(&uts) == 0 && Is64BitMachine(QByteArray(uts.machine));
    return ProductName(release.value_or(QByteArray())) +
           (is64 ? QStringLiteral(" (64)") : QStringLiteral(" (32)"));
}

QString LinuxMachineFacts::ComputerName()
{
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) != 0)
        return {};
    // Cut after decoding, so the limit counts QString units rather than UTF-8 bytes and cannot
    // split an encoded character.
    return QString::fromUtf8(name).left(kComputerNameMaxLength);
}

QString LinuxMachineFacts::GatewayMac()
{
    const auto rows = m_routes.readRows();
    const auto adapters = m_adapters.listAdapters();
    if (!rows || !adapters)
        return {};
    return GatewayMacFrom(*rows, *adapters);
}

QString LinuxMachineFacts::UserSid()
{
    const auto id = ReadWholeFile(m_files.machineId, kMaxMachineIdFileBytes);
    const auto user = FindInvokingUser();
    if (!id || !user)
        return {};
    // 32 hex digits give 16 bytes. Fewer than 12 bytes, as from an empty file, yield no identity.
    const QByteArray bytes = QByteArray::fromHex(id->trimmed());
    if (bytes.size() < 12)
        return {};
    return SidFromMachineId(AppSpecificMachineId(bytes), quint32(user->uid));
}

} // namespace lumvex::platform
