/*
 * Splits the command line between two parsers. parseScanArguments acts on the options that belong
 * to the scanner alone and copies other arguments that begin with a dash into a second argument
 * vector, which parseViewArguments reads at the end to fill options->view. Whether such an
 * argument brings a separate value along is decided by takesValue. A bad scanner option ends the
 * parse at once, so the reader's options are looked at only when the scanner's own were in order.
 */
#include "scan_options.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

void usage()
{
    // The limits in this text are written out by hand: the 60 characters repeat kSelectionChars of
    // word_at.h and have to change with it.
    std::fputs(
        "usage: nrdic-scan [OPTIONS]\n"
        "\n"
        "Stays in the background and looks up the text selected in any program of the\n"
        "X11 desktop (a double click selects a word): its first word, with the next\n"
        "word for phrases, shown in a popup beside the pointer.  The popup goes when\n"
        "the pointer moves away, on Escape, on a click or a new selection.  Selections\n"
        "longer than 60 characters, or without a word, are ignored.  One nrdic-scan\n"
        "runs per display.\n"
        "\n"
        "  --clipboard           watch the clipboard (what programs copy) instead of\n"
        "                        the selection\n"
        "  --modifier KEY        look up only while KEY is held: ctrl, shift, alt or\n"
        "                        none (default); a selection made without it waits\n"
        "                        for the key as long as the pointer stays near\n"
        "  --delay MS            wait MS milliseconds after a selection change (a new\n"
        "                        change starts the wait again; default 0)\n"
        "  --once                look up one selection, exit when its popup goes\n"
        "                        (status 1 when nothing was found)\n"
        "  -v, --verbose         print each look-up and its entries\n"
        "  -h, --help            print this help\n"
        "\n"
        "Dictionaries, look-up settings, popup colours and font are those of\n"
        "nrdic-view (see nrdic-view --help): the configuration file of `nrdic lookup`\n"
        "($XDG_CONFIG_HOME/nrdic/nrdic.conf), overridden by -d PATH (up to five),\n"
        "-t TYPE, --enabled, --inflection, --phrase, --fallback, --limit, --offset-y,\n"
        "--text-color, --back-color, --font-family, --font-size, --config FILE and\n"
        "--no-config.\n",
        stdout);
}

// The reader's options that take a value as the next argument.
bool takesValue(const std::string &a)
{
    // An option of the reader missing from this list would be passed on without its value, and the
    // value, unless it begins with a dash, would then be refused as a file name.
    static const char *const names[] = {"-d",           "--dict",         "-t",           "--type",
                                        "--enabled",    "--inflection",   "--limit",      "--offset-y",
                                        "--text-color", "--back-color",   "--font-family", "--font-size",
                                        "--config"};
    for (const char *n : names)
        if (a == n) return true;
    return false;
}

} // namespace

int parseScanArguments(int argc, char **argv, ScanOptions *options, std::string *error)
{
    // The program name comes first, so that the reader's parser gets a vector of the usual argv
    // shape.
    std::vector<char *> rest = {argv[0]};
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i], name = a, v;
        // Only the long form can carry its value: "--delay=50" gives the name "--delay" and v
        // "50", while a short option keeps any equals sign as part of its name.
        bool inlineValue = a.rfind("--", 0) == 0 && a.find('=') != std::string::npos;
        if (inlineValue) {
            name = a.substr(0, a.find('='));
            v = a.substr(a.find('=') + 1);
        }
        // Taking the value from the next argument moves i on, so the loop does not meet that
        // argument again as an option; an option may therefore call this only once.
        auto value = [&]() {
            if (inlineValue) return true;
            if (i + 1 >= argc) {
                *error = "option " + name + " needs a value";
                return false;
            }
            v = argv[++i];
            return true;
        };
        if (name == "-h" || name == "--help") {
            usage();
            return -1;
        } else if (name == "--clipboard") {
            options->clipboard = true;
        } else if (name == "--once") {
            options->once = true;
        } else if (name == "-v" || name == "--verbose") {
            options->verbose = true;
        } else if (name == "--modifier") {
            if (!value()) return 2;
            if (v == "none") options->modifier = ScanModifier::None;
            else if (v == "ctrl") options->modifier = ScanModifier::Control;
            else if (v == "shift") options->modifier = ScanModifier::Shift;
            else if (v == "alt") options->modifier = ScanModifier::Alt;
            else {
                *error = "--modifier wants ctrl, shift, alt or none";
                return 2;
            }
        } else if (name == "--delay") {
            if (!value()) return 2;
            char *end;
            long ms = std::strtol(v.c_str(), &end, 10);
            // An empty value needs its own test, as strtol would make it 0 with end at the
            // terminator. "12x" stops at the x, and a number too big for long comes back as
            // LONG_MAX, which the upper limit refuses.
            if (v.empty() || *end != '\0' || ms < 0 || ms > 10000) {
                *error = "--delay wants milliseconds from 0 to 10000";
                return 2;
            }
            options->delayMs = (int)ms;
        } else if (!a.empty() && a[0] == '-') {
            // Passed on unchanged, with any "=value" still attached. When the value is missing at
            // the end of the line, the option goes alone and its check is left to
            // parseViewArguments.
            rest.push_back(argv[i]);
            if (!inlineValue && takesValue(a) && i + 1 < argc) rest.push_back(argv[++i]);
        } else {
            *error = "no file to name: nrdic-scan looks up what is selected (" + a + ")";
            return 2;
        }
    }
    // The closing null is there as in a real argv but is not counted, hence size() - 1 below.
    rest.push_back(nullptr);
    std::string textPath;
    int r = parseViewArguments((int)rest.size() - 1, rest.data(), &options->view, &textPath, error);
    // A negative result here would tell the caller that the help was printed and make main exit
    // with status 0, so it becomes bad usage.
    return r < 0 ? 2 : r;
}
