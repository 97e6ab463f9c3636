/*
 * Turns the command line into a CliOptions, or into an exit code when there is nothing to run. The
 * parser fills the options directly where a value is used as given, and local variables where it
 * must be translated first. After parsing come the rules that depend on several options together,
 * then the translation into the engine's flag bits. applySearchOptions() later hands the engine
 * the few settings that are not flag bits.
 */
#include "cli_options.hpp"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <iostream>
#include <map>
#include <span>

#include "engine/engine_run.hpp"
#include "engine/output_naming.hpp"
#include "platform/version.hpp"

namespace rastek::cli {
namespace {

// Serves to refuse these options with --to-png, which takes whatever is not listed here or among
// the put-back options and modes. A new option of the search must be added, or --to-png accepts it
// without a word. The names are the long ones, as get_name() returns them, so -b is found as
// --base.
const char* const kSearchOnlyOptions[] = {
    "--base", "--recursive", "--dirs", "--skip-first", "--no-version-check", "--no-id-check",
    "--no-flag-check", "--lenient", "--without-clut", "--skip-ext", "--max-size", "--ask", "--list", "--png",
    "--json", "--unique", "--sectors", "--record", "--threads",
};

// The options that only putting back takes.
const char* const kPutBackOnlyOptions[] = {"--dry-run", "--force", "--fit-colours"};

bool isOneOf(const std::string& name, std::span<const char* const> names)
{
    // Compares a std::string with each entry, so the characters count and not the pointers.
    return std::find(names.begin(), names.end(), name) != names.end();
}

// What drawing the video memory takes besides -o: the options that decide what a search finds.
const char* const kVramOptions[] = {"--output", "--skip-first", "--no-version-check", "--no-id-check",
                                    "--no-flag-check", "--lenient", "--without-clut", "--max-size", "--sectors"};

// The options that make the program do something else than search: each excludes the others.
const char* const kModes[] = {"--to-png", "--put-back", "--undo", "--vram"};

// Whether `mode` (--to-png, --put-back, --undo or --vram) takes the option `name` besides its
// INPUTs.
bool modeTakes(const std::string& mode, const std::string& name)
{
    if (name == "INPUT" || name == mode || name == "--quiet") return true;
    // Has to come before the tests below: --to-png refuses by list, and the other modes are in
    // neither of its lists, so --to-png with --undo would pass.
    if (isOneOf(name, kModes)) return false;
    if (mode == "--vram") return isOneOf(name, kVramOptions);
    // Leaves --output, --clut and --all-cluts. The other modes work the other way round and name
    // what they take.
    if (mode == "--to-png") return !isOneOf(name, kSearchOnlyOptions) && !isOneOf(name, kPutBackOnlyOptions);
    if (mode == "--put-back") return isOneOf(name, kPutBackOnlyOptions);
    // Reached for --undo, which takes nothing beyond its inputs and --quiet.
    return false;
}

// Keeps empty items: "BIN,,IMG" gives "BIN", "" and "IMG", and an empty list gives one empty item.
std::vector<std::string> splitCommaList(const std::string& list)
{
    std::vector<std::string> items;
    std::size_t start = 0;
    for (;;) {
        const auto comma = list.find(',', start);
        // Without a further comma the count is npos - start, which substr() cuts to the rest of
        // the string.
        items.push_back(list.substr(start, comma - start));
        if (comma == std::string::npos) return items;
        start = comma + 1;
    }
}

// A validator for the parser: an empty string means the name is accepted, any other is the error
// message. The 7 in the message is written out, so it has to follow kNameLength.
std::string checkBaseName(const std::string& name)
{
    if (countCharacters(name) > kNameLength - 1)
        return "the base name may have at most 7 characters";
    if (name.find('/') != std::string::npos) return "the base name may not contain '/'";
    return {};
}

// Takes digits only, no sign or blank. Nine digits reach 999999999 at most, so std::stoul() can't
// throw on such a text and the result fits 32 bits.
bool isNumber(const std::string& text)
{
    return !text.empty() && text.size() <= 9 &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// --clut N, or --clut FILE.TIM[:ROW] (a row of digits after the last colon); an empty message
// when the value fits the options given with it.
std::string takeTableChoice(const std::string& value, CliOptions& options)
{
    // Digits alone are a table number, so a file named 3 has to be given as ./3. A number of ten
    // digits or more is taken for a file name.
    if (isNumber(value)) {
        if (!options.toPng) return "--clut requires --to-png";
        options.table = std::uint32_t(std::stoul(value));
        return {};
    }
    if (!options.toPng && !options.png) return "--clut " + value + ": a table from a file requires --to-png or --png";
    const auto colon = value.rfind(':');
    // "PAL.TIM:2" is row 2 of PAL.TIM, while "A:PAL.TIM" and "PAL.TIM:" have no number after the
    // last colon and stay whole as file names. A file whose own name ends in a colon and digits
    // needs its row spelled out: "X:5:0" is row 0 of "X:5".
    const bool row = colon != std::string::npos && isNumber(value.substr(colon + 1));
    options.tableFile = row ? value.substr(0, colon) : value;
    options.tableFileRow = row ? std::uint32_t(std::stoul(value.substr(colon + 1))) : 0;
    return {};
}

// Used both to check the word given with --sectors and to translate it, so a new reading needs an
// entry only here. The keys must be lower case, since the word is lowered before it is looked up.
const std::map<std::string, SectorReading>& sectorChoices()
{
    static const std::map<std::string, SectorReading> choices = {
        {"auto", SectorReading::Auto},       {"off", SectorReading::Off},
        {"2352", SectorReading::Raw2352}, {"2336", SectorReading::Raw2336},
        {"2448", SectorReading::Raw2448}};
    return choices;
}

} // namespace

// Returns options with code 0 when there is work to do. Without options the caller has only the
// code to go by: 0 after --help or --version, whose text is printed here, and kUsageError after a
// message on stderr.
ParseResult parseCommandLine(int argc, const char* const* argv)
{
    CliOptions options;
    CLI::App app{"Finds PlayStation TIM images in files and copies each into a numbered file "
                 "of its own (Save0001.TIM, ...).",
                 "rastek"};
    app.set_version_flag("--version", versionLine("rastek"),
                         "Print the program's name and version and exit");
    app.add_option("INPUT", options.inputs,
                   "A file, a wildcard pattern (quoted, Windows style: *.BIN, A?.TIM) with an "
                   "optional directory part, or a directory (all its files); a cue sheet "
                   "(NAME.cue) named alone stands for the data tracks of the files it names")
        ->required();
    auto* output = app.add_option("-o,--output", options.outputDirectory,
                                  "Output directory, made when it does not exist")
                       ->capture_default_str();
    app.add_option("-b,--base", options.baseName, "Base name of the output files, at most 7 "
                                                   "characters")
        ->capture_default_str()
        ->check(CLI::Validator(checkBaseName, "NAME", "base name"));
    bool recursiveWalk = false;
    auto* recursive = app.add_flag("-r,--recursive", recursiveWalk, "Search the subdirectories too");
    auto* dirs = app.add_option("--dirs", options.dirPattern,
                                "Search only the subdirectories whose names match PATTERN (and "
                                "theirs in turn)");
    // Both options end up in dirPattern: --recursive sets it after parsing and would overwrite the
    // pattern given with --dirs.
    recursive->excludes(dirs);
    // These become bits of options.flags once parsing is done, as does skipFirst's effect on the
    // search start.
    bool skipFirst = false, noVersion = false, noId = false, noFlag = false;
    app.add_flag("--skip-first", skipFirst,
                 "Start every file's search at offset 3, so a TIM file's own image is passed "
                 "over; TIM files are searched only when named alone");
    app.add_flag("--no-version-check", noVersion, "Don't test the version byte");
    app.add_flag("--no-id-check", noId, "Don't test the undefined identifier byte");
    app.add_flag("--no-flag-check", noFlag, "Don't test the undefined flag byte");
    bool lenient = false;
    app.add_flag("--lenient", lenient,
                 "Also find images with irregular headers as a console's loader takes them: the "
                 "mode from the flag word's low four bits, each block as long as its rectangle");
    app.add_flag("--without-clut", options.clutless,
                 "Also find 4-bit and 8-bit images without a colour table (flag word 0 or 1: the "
                 "game uploads their table apart): the pixel block as long as its rectangle, which "
                 "lies inside the video memory");
    std::string skipList;
    auto* skipExt = app.add_option("--skip-ext", skipList,
                                   "Pass over files with these extensions (comma-separated, "
                                   "no dots, any case)");
    std::uint64_t maxSizeKb = 0;
    auto* maxSize = app.add_option("--max-size", maxSizeKb,
                                   "Pass over images of KB x 1000 bytes or more")
                        ->check(CLI::NonNegativeNumber);
    app.add_flag("--ask", options.ask,
                 "When an output name is taken or too long, ask for a new base name instead "
                 "of moving on to the next number");
    app.add_flag("--list", options.list,
                 "Write nothing; print PATH<TAB>OFFSET<TAB>LENGTH<TAB>MODE<TAB>DISC FILE for "
                 "every image (the disc file as NAME@OFFSET, empty off a file system; control "
                 "characters in names shown as ?: --json gives them exactly)");
    app.add_flag("-q,--quiet", options.quiet, "No progress and no summary");
    std::string sectors = "auto";
    app.add_option("--sectors", sectors,
                   "Disc images ripped as raw sectors: auto (recognise them), off (search every "
                   "file's bytes as they are), or 2352, 2336, 2448 (only that sector size)")
        ->check(CLI::IsMember(sectorChoices(), CLI::ignore_case))
        ->type_name("MODE")
        ->capture_default_str();
    auto* png = app.add_flag("--png", options.png,
                             "Write NAME.PNG beside each NAME.TIM written (a name is free only when "
                             "both are)");
    app.add_flag("--json", options.json,
                 "Print a JSON object per image (JSON Lines): with --list instead of the "
                 "tab-separated line, otherwise for each image written or left out");
    app.add_flag("--unique", options.unique,
                 "Write an image whose bytes equal one already written in this run only once; "
                 "the listing marks the others as copies");
    auto* toPng = app.add_flag("--to-png", options.toPng,
                               "Convert the TIM files named as INPUTs (a directory: its TIM files) "
                               "into PNG files (NAME.PNG, beside each file or in -o DIR) instead of "
                               "searching");
    // Kept as text, because what it means and whether it is allowed depend on --to-png and --png,
    // which may come later on the command line.
    std::string tableChoice;
    auto* table = app.add_option("--clut", tableChoice,
                                 "With --to-png: the colour table N of each image (default 0); with "
                                 "--to-png or --png, FILE.TIM[:ROW]: table ROW (default 0) of that "
                                 "file for images without a colour table of their own")
                      ->type_name("N|FILE[:ROW]");
    auto* allTables = app.add_flag("--all-cluts", options.allTables,
                                   "With --to-png: one PNG file per colour table (NAME-c0.PNG, "
                                   "NAME-c1.PNG, ...)");
    // One asks for a single table, the other for all of them. Each table option also relies on a
    // conversion: --all-cluts on --to-png alone, checked by the parser, --clut on --to-png or
    // --png, checked after it.
    table->excludes(allTables);
    allTables->needs(toPng);
    png->excludes(app.get_option("--list"));
    // The range holds for a value the user gives, so 0 is turned down. Without the option, threads
    // keeps the value CliOptions starts with.
    app.add_option("--threads", options.threads,
                   "Threads in all, the search's own among them, for the work beside the "
                   "search: decoding compressed disc images ahead of it (at most one a core), "
                   "writing PNG files (1: all of it on the search's thread; default: one for "
                   "each core)")
        ->check(CLI::Range(1u, 1024u))
        ->type_name("N");
    app.add_flag("--record", options.record,
                 "Add a line for each image written to DIR/rastek-record.jsonl: where it came "
                 "from, so that an edited copy can be put back")
        ->excludes(app.get_option("--list"));
    auto* putBack = app.add_flag("--put-back", options.putBack,
                                 "Put the edited images that the INPUTs name (TIM or PNG files "
                                 "written with --record, or their directories: every image of "
                                 "the record) back into the files they came from");
    app.add_flag("--undo", options.undo,
                 "Take back the last put-back into each INPUT (a file that a put-back changed; a "
                 "cue sheet for its track files)");
    auto* dryRun = app.add_flag("--dry-run", options.dryRun,
                                "With --put-back: say what would change, write nothing");
    auto* force = app.add_flag("--force", options.force,
                               "With --put-back: rewrite sectors whose EDC did not check or whose "
                               "header was damaged too, and write images taken out as plain bytes "
                               "into a file of raw sectors");
    auto* fitColours = app.add_flag("--fit-colours", options.fitColours,
                                    "With --put-back: colours of a PNG that its colour table lacks "
                                    "get a table fitted to the picture (other images that share the "
                                    "table in video memory change with it)");
    // The parser itself refuses these three without --put-back. That they don't go with another
    // mode follows from modeTakes().
    dryRun->needs(putBack);
    force->needs(putBack);
    fitColours->needs(putBack);
    app.add_flag("--vram", options.vram,
                 "Draw the images of one INPUT where they go in the console's video memory into "
                 "the PNG file -o names (4096 x 512 pixels, 4 a 16-bit unit): the TIM files of a "
                 "directory, or the images a search finds in a file; print what lies over what");

    // The order of the handlers matters: the help and version exceptions derive from ParseError,
    // so a ParseError handler placed first would report --help as a usage error.
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        std::cout << app.help();
        return {std::nullopt, 0};
    } catch (const CLI::CallForVersion& version) {
        std::cout << version.what() << '\n';
        return {std::nullopt, 0};
    } catch (const CLI::ParseError& error) {
        std::cerr << "rastek: " << error.what() << "\nTry 'rastek --help'.\n";
        return {std::nullopt, kUsageError};
    }

    // at() finds an entry for every word that gets here: IsMember has let only the map's keys
    // through, in any letter case, and the default "auto" is one of them.
    options.sectors = sectorChoices().at(CLI::detail::to_lower(sectors));
    const auto usage = [](const std::string& message) {
        std::cerr << "rastek: " << message << "\nTry 'rastek --help'.\n";
        return ParseResult{std::nullopt, kUsageError};
    };
    // Runs before the check of the modes, so --undo with --clut 1 is answered with "--clut
    // requires --to-png" and not with what --undo takes.
    if (table->count() > 0)
        if (const std::string error = takeTableChoice(tableChoice, options); !error.empty()) return usage(error);
    // Converting takes none of the search's options, putting back none but its own; checked
    // here rather than by the parser, whose help would list the exclusion under every option.
    const char* mode = options.toPng     ? "--to-png"
                       : options.putBack ? "--put-back"
                       : options.undo    ? "--undo"
                       : options.vram    ? "--vram"
                                         : nullptr;
    // When several modes are given, the first in the chain above is taken as the mode and the loop
    // refuses the others: --undo with --vram ends in "--undo takes no --vram".
    if (mode) {
        for (const CLI::Option* given : app.get_options()) {
            // count() is 0 for an option that only has its default, so --sectors is refused with
            // --to-png when it was typed, not because it starts as "auto".
            if (given->count() == 0 || modeTakes(mode, given->get_name())) continue;
            return usage(std::string(mode) + " takes no " + given->get_name());
        }
    }
    // The output directory has a default, so its value can't show whether -o was given. --vram
    // needs to know, because there -o names the PNG file to write.
    options.outputGiven = output->count() > 0;
    if (options.vram && (!options.outputGiven || options.inputs.size() != 1))
        return usage("--vram takes one FILE or DIR and -o FILE.png");
    if (recursiveWalk) options.dirPattern = "*.*";
    // Assigns where the lines below add bits, so it must stay first. OPTU is on unless --ask was
    // given.
    options.flags = options.ask ? 0 : OPTU;
    if (skipFirst) options.flags |= OPTS;
    if (noVersion) options.flags |= OPTUCV;
    if (noId) options.flags |= OPTUCI;
    if (noFlag) options.flags |= OPTUCF;
    if (lenient) options.recognition = Recognition::Lenient;
    // Tests the option and not the list, since an absent option's empty text would split into one
    // empty extension.
    if (skipExt->count() > 0) {
        options.flags |= OPTN;
        options.skipExtensions = splitCommaList(skipList);
    }
    // --max-size 0 is a limit of 0 bytes and not the same as no limit, which is why the count
    // decides and not the value.
    if (maxSize->count() > 0) {
        options.flags |= OPTSS;
        // --max-size 64 gives 64000 bytes. A product beyond 64 bits is held at the maximum:
        // 18446744073709552 x 1000 would wrap round to 384 and pass over nearly everything.
        options.skipBytes = maxSizeKb > UINT64_MAX / 1000 ? UINT64_MAX : maxSizeKb * 1000;
    }
    return {std::move(options), 0};
}

// Covers only the sector reading, the recognition, images without a table and the threads. The
// flag bits, the size limit and the skipped extensions stay in CliOptions, and the caller has to
// pass them on itself.
void applySearchOptions(const CliOptions& options, Engine& engine)
{
    engine.setSectorReading(options.sectors);
    engine.setRecognition(options.recognition);
    engine.setClutless(options.clutless);
    engine.setContainerOptions({options.threads});
}

} // namespace rastek::cli
