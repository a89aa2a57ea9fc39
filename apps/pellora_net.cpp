// pellora-net: talks to a ranking server the way the game does and prints the outcome as JSON.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Json.h"
#include "engine/system/Log.h"
#include "platform/Settings.h"
#include "ranking/DB_MyRanking.h"
#include "ranking/DB_Ranking.h"
#include "ranking/TesmoNetHelper.h"
#include "ranking/TesmoNetInterfacePortable.h"
#include "storage/RankingData.h"

namespace {

const char* const kUsage =
    "usage: pellora-net [--server URL] [--addend N] COMMAND ...\n"
    "\n"
    "  login UUID PASSWORD\n"
    "  register UUID NAME\n"
    "  top KIND [--uuid U --password P] [--reverse]\n"
    "  mine KIND --uuid U --password P [--reverse]\n"
    "  submit KIND SCORE --uuid U --password P [--point SIG | --addend N] [--reverse]\n"
    "\n"
    "Prints one JSON object. --server is the ranking server's base address (default: none, so\n"
    "every request fails at once); --addend is the score signature's addend, used by submit\n"
    "when no --point is given. Exit status: 0 ok, 1 the request failed, 2 usage error.\n";

// The command line as parsed. The Set flags tell an option that was not given from one given as an
// empty string or zero, which matters for the settings overrides and for the checks on --uuid and
// --password.
struct Options {
    std::string server;
    bool serverSet = false;
    long addend = 0;
    bool addendSet = false;
    std::string uuid, password, point;
    bool uuidSet = false, passwordSet = false, pointSet = false;
    bool reverse = false;
    std::vector<std::string> args;
};

int Usage(const std::string& message)
{
    std::fprintf(stderr, "pellora-net: %s\n%s", message.c_str(), kUsage);
    return 2;
}

// Accepts a whole string as a decimal integer: strtol must stop at the terminating zero, so "12x"
// fails, and a number too large for long fails through errno. The caller's value is written just
// on success and keeps its old content otherwise.
bool ParseLong(const std::string& text, long& value)
{
    if (text.empty()) return false;
    // strtol sets errno on overflow but does not clear it, so a stale error would make a good
    // number fail.
    errno = 0;
    char* end = nullptr;
    long v = std::strtol(text.c_str(), &end, 10);
    if (errno != 0 || *end != '\0') return false;
    value = v;
    return true;
}

// Works on both ranking tables, since DB_Ranking and DB_MyRanking offer the same calls and the
// same row type name. It reads what the table holds at that moment, so the request and MarkLoaded
// have to come first; after a failed request it still lists the rows the table reports.
template <class Table>
std::string TableJson(bool ok, Table* table, RankingData::RankingKind kind)
{
    int count = table->GetRankingNr(kind);
    int myIndex = -1;
    if (!table->GetMyIndex(myIndex, kind)) myIndex = -1;
    std::string out = std::string("{\"ok\":") + (ok ? "true" : "false") +
                      ",\"loaded\":" + (table->IsLoadRanking(kind) ? "true" : "false") +
                      ",\"count\":" + std::to_string(count) + ",\"myIndex\":" + std::to_string(myIndex) + ",\"rows\":[";
    for (int i = 0; i < count; ++i) {
        typename Table::_tDB_Ranking row;
        table->GetRanking(i, row, kind);
        if (i) out += ",";
        out += "{\"rank\":" + std::to_string(row.rank) + ",\"name\":" + jsonString(row.valid ? row.name : "") +
               ",\"score\":" + std::to_string(row.score) + ",\"valid\":" + (row.valid ? "true" : "false") + "}";
    }
    return out + "]}";
}

// The client's log lines of this run, folded into the one line of a failure.
std::string& ClientLog()
{
    // A function-local static gives the log sink in main and Finish one shared string; the sink
    // captures nothing and reaches it through this call.
    static std::string text;
    return text;
}

// Common end of the commands once the client has been called: the JSON goes to standard output
// whether or not the request worked, and a failure adds a message on standard error with the HTTP
// status and the collected log. The result is the exit status.
int Finish(bool ok, const std::string& json, const std::string& what, const Options& o,
           const TesmoNetInterfacePortable& client)
{
    std::printf("%s\n", json.c_str());
    if (ok) return 0;
    std::fprintf(stderr, "pellora-net: %s failed at %s (http status %ld)%s%s\n", what.c_str(),
                 o.server.empty() ? "no server" : o.server.c_str(), client.GetHttpStatus(),
                 ClientLog().empty() ? "" : ": ", ClientLog().c_str());
    return 1;
}

bool ParseKind(const std::string& text, RankingData::RankingKind& kind)
{
    long value = 0;
    if (!ParseLong(text, value) || value < 0 || value >= RankingData::kKindCount) return false;
    kind = static_cast<RankingData::RankingKind>(value);
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    Options o;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // Takes the next argument as the option's value and moves i past it. It does not look at
        // that argument, so --uuid --reverse stores "--reverse" as the uuid.
        auto value = [&](std::string& out, bool& set) {
            if (i + 1 >= argc) return false;
            out = argv[++i];
            set = true;
            return true;
        };
        if (a == "--help" || a == "-h") {
            std::printf("%s", kUsage);
            return 0;
        } else if (a == "--server") {
            if (!value(o.server, o.serverSet)) return Usage("--server needs a URL");
        } else if (a == "--addend") {
            std::string text;
            if (!value(text, o.addendSet) || !ParseLong(text, o.addend)) return Usage("--addend needs an integer");
        } else if (a == "--uuid") {
            if (!value(o.uuid, o.uuidSet)) return Usage("--uuid needs a value");
        } else if (a == "--password") {
            if (!value(o.password, o.passwordSet)) return Usage("--password needs a value");
        } else if (a == "--point") {
            if (!value(o.point, o.pointSet)) return Usage("--point needs a value");
        } else if (a == "--reverse") {
            o.reverse = true;
        } else if (a.size() > 1 && a[0] == '-' && a[1] == '-') {
            return Usage("unknown option " + a);
        } else {
            // A single dash does not make an option, so a negative score such as -5 lands here
            // among the positional arguments.
            o.args.push_back(a);
        }
    }
    if (o.args.empty()) return Usage("no command");

    Settings* settings = Settings::getInstance();
    // The overrides go into the shared settings before the client is built and before a signature
    // is made. o.server then takes the effective address, so that Finish names the server in use
    // even without --server.
    if (o.serverSet) settings->rankingServer = o.server;
    if (o.addendSet) settings->signatureAddend = o.addend;
    o.server = settings->rankingServer;

    engine::setLogSink([](const std::string& line) {
        std::string& text = ClientLog();
        if (!text.empty()) text += "; ";
        text += line;
    });

    const std::string command = o.args[0];
    const size_t n = o.args.size();
    TesmoNetInterfacePortable client;

    if (command == "login") {
        if (n != 3) return Usage("login needs UUID PASSWORD");
        std::string name;
        int code = 1;
        bool ok = client.Login(o.args[1], o.args[2], name, code);
        std::string json = std::string("{\"ok\":") + (ok ? "true" : "false") + ",\"code\":" + std::to_string(code);
        if (ok) json += ",\"name\":" + jsonString(name);
        return Finish(ok, json + "}", "login", o, client);
    }
    if (command == "register") {
        if (n != 3) return Usage("register needs UUID NAME");
        std::string password;
        // The password comes back from the client rather than from the command line, so this JSON
        // is where the user learns it.
        bool ok = client.Register(o.args[1], o.args[2], password);
        std::string json = ok ? "{\"ok\":true,\"password\":" + jsonString(password) + "}" : "{\"ok\":false}";
        return Finish(ok, json, "register", o, client);
    }
    if (command == "top" || command == "mine") {
        RankingData::RankingKind kind = 0;
        if (n != 2 || !ParseKind(o.args[1], kind)) return Usage(command + " needs a KIND (0)");
        // top may run without credentials and then passes two empty strings; one of the pair alone
        // is refused. For mine this check also means that testing uuidSet covers the password.
        if (o.uuidSet != o.passwordSet) return Usage("--uuid and --password go together");
        if (command == "mine") {
            if (!o.uuidSet) return Usage("mine needs --uuid and --password");
            DB_MyRanking* table = DB_MyRanking::getInstance();
            bool ok = client.MyRanking(o.uuid, o.password, kind, o.reverse);
            if (ok) table->MarkLoaded(kind);
            return Finish(ok, TableJson(ok, table, kind), "mine", o, client);
        }
        DB_Ranking* table = DB_Ranking::getInstance();
        bool ok = client.Ranking(o.uuid, o.password, kind, o.reverse);
        if (ok) table->MarkLoaded(kind);
        return Finish(ok, TableJson(ok, table, kind), "top", o, client);
    }
    if (command == "submit") {
        RankingData::RankingKind kind = 0;
        long score = 0;
        if (n != 3 || !ParseKind(o.args[1], kind) || !ParseLong(o.args[2], score)) {
            return Usage("submit needs KIND (0) and an integer SCORE");
        }
        if (!o.uuidSet || !o.passwordSet) return Usage("submit needs --uuid and --password");
        // A --point given by the user wins, even an empty one, and no signature is computed then.
        // An empty point is still submitted; it just changes the command's name in a failure
        // message.
        std::string point = o.pointSet ? o.point : TesmoNetHelper::MakeSignature(score, o.uuid, o.password);
        bool ok = client.SubmitScore(o.uuid, o.password, point, score, kind, o.reverse);
        return Finish(ok, ok ? "{\"ok\":true}" : "{\"ok\":false}", point.empty() ? "submit (empty point)" : "submit",
                      o, client);
    }
    return Usage("unknown command " + command);
}
