#include "app/argument_password.h"

#include <QByteArray>
#include <cstring>
#include <string>
#include <string_view>

namespace {

bool isServerUri(std::string_view text) {
    return text.starts_with("postgresql://") || text.starts_with("postgres://");
}

// Where libpq looks: user[:password]@ before the first "/" of the part after the scheme.
bool removeFromUserInfo(std::string& uri) {
    const std::size_t start = uri.find("://") + 3;
    const std::size_t end = uri.find_first_of("@/", start);
    if (end == std::string::npos || uri[end] != '@') return false;
    const std::size_t colon = uri.find(':', start);
    if (colon == std::string::npos || colon > end) return false;
    uri.erase(colon, end - colon);
    return true;
}

// Every parameter named password (its name may be percent-encoded), with one of its separators.
bool removeFromParameters(std::string& uri) {
    const std::size_t query = uri.find('?');
    if (query == std::string::npos) return false;
    bool removed = false;
    std::size_t at = query + 1;
    while (at <= uri.size()) {
        std::size_t next = uri.find('&', at);
        if (next == std::string::npos) next = uri.size();
        const std::string_view parameter(uri.data() + at, next - at);
        const std::string_view name = parameter.substr(0, parameter.find('='));
        if (QByteArray::fromPercentEncoding(QByteArray(name.data(), qsizetype(name.size()))) ==
            "password") {
            // "?a=1&password=x&b=2" keeps "?a=1&b=2"; the last parameter takes the "&" before it.
            if (next < uri.size()) {
                uri.erase(at, next + 1 - at);
            } else {
                const std::size_t from = at > query + 1 ? at - 1 : at;
                uri.erase(from);
            }
            removed = true;
            continue;
        }
        at = next + 1;
    }
    if (uri.size() == query + 1) uri.erase(query);
    return removed;
}

}  // namespace

bool removePasswordInPlace(char* argument) {
    const std::size_t length = std::strlen(argument);
    std::string uri(argument, length);
    if (!isServerUri(uri)) return false;
    const bool fromUserInfo = removeFromUserInfo(uri);
    const bool fromParameters = removeFromParameters(uri);
    if (!fromUserInfo && !fromParameters) return false;
    std::memcpy(argument, uri.data(), uri.size());
    std::memset(argument + uri.size(), 0, length - uri.size());
    return true;
}
