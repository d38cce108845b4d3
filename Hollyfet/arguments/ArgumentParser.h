#pragma once

// Option parsing for the built-ins and the node plug-ins.
//
// A thin layer over TCLAP's option classes that never ends the process and
// keeps no process-wide state:
// - a parse failure is reported on standard error and parsing stops; the
//   options keep what was read so far, the others their defaults;
// - "-h"/"--help" and "--version" print to standard output and parsing goes on;
// - "--" (or "--ignore_rest") ignores the rest of this call's tokens only.
//   TCLAP's own "--" sets a flag shared by every parser in the process, for
//   ever, and the runner parses on two threads at once;
// - the tokens are the options alone: the runner hands over no program name.
//
//     Tolvane::Arguments::ArgumentParser parser("Trim");
//     auto& variable = parser.addText("a", "Variable", "Variable name");
//     auto& replace = parser.addSwitch("r", "Replace", "Replace Variable");
//     parser.parse(argc, argv);
//     use(variable.value(), replace.isSet());

#include <tclap/ArgException.h>
#include <tclap/CmdLineInterface.h>
#include <tclap/StdOutput.h>
#include <tclap/SwitchArg.h>
#include <tclap/ValueArg.h>
#include <tclap/XorHandler.h>

#include <iostream>
#include <list>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace Tolvane::Arguments {

enum class Presence { Optional, Required };

// A switch: false unless its flag is among the tokens.
class SwitchOption : public TCLAP::SwitchArg
{
public:
    SwitchOption(const std::string& flag, const std::string& name, const std::string& description)
        : TCLAP::SwitchArg(flag, name, description, false)
    {
        // Not ignorable: TCLAP's process-wide "--" flag must never silence it.
        _ignoreable = false;
    }

    bool isSet() const { return _value; }
};

// An option with a value, read from the token after its flag.
template <typename T>
class ValueOption : public TCLAP::ValueArg<T>
{
public:
    ValueOption(const std::string& flag, const std::string& name, const std::string& description,
                Presence presence, T defaultValue, const std::string& typeDescription)
        : TCLAP::ValueArg<T>(flag, name, description, presence == Presence::Required,
                             std::move(defaultValue), typeDescription)
    {
        this->_ignoreable = false;
    }

    const T& value() const { return this->_value; }

    // TCLAP reads a number straight into the value, so a token such as "5x"
    // would leave 5 or 0 behind; a value that fails keeps what it had.
    bool processArg(int* index, std::vector<std::string>& tokens) override
    {
        const T before = this->_value;
        try {
            return TCLAP::ValueArg<T>::processArg(index, tokens);
        } catch (...) {
            this->_value = before;
            throw;
        }
    }
};

namespace Detail {

// What the usage texts are made of. TCLAP's CmdLine is not used: its
// constructor writes TCLAP's process-wide delimiter and installs the "--"
// switch whose visitor sets the process-wide ignore flag.
class CommandLineDescription final : public TCLAP::CmdLineInterface
{
public:
    CommandLineDescription(std::string message, std::string version, std::string programName)
        : m_message(std::move(message))
        , m_version(std::move(version))
        , m_programName(std::move(programName))
    {
    }

    // Like TCLAP, the newest option goes first, so the usage reads the same.
    void add(TCLAP::Arg& argument) override { add(&argument); }
    void add(TCLAP::Arg* argument) override
    {
        for (const TCLAP::Arg* existing : m_arguments) {
            if (*argument == *existing)
                throw TCLAP::SpecificationException("Argument with same flag/name already exists!",
                                                    argument->longID());
        }
        argument->addToList(m_arguments);
    }
    void xorAdd(TCLAP::Arg&, TCLAP::Arg&) override {}
    void xorAdd(const std::vector<TCLAP::Arg*>&) override {}
    void parse(int, const char* const*) override {}
    TCLAP::CmdLineOutput* getOutput() override { return nullptr; }
    void setOutput(TCLAP::CmdLineOutput*) override {}
    std::string& getVersion() override { return m_version; }
    std::string& getProgramName() override { return m_programName; }
    std::list<TCLAP::Arg*>& getArgList() override { return m_arguments; }
    TCLAP::XorHandler& getXorHandler() override { return m_exclusiveGroups; }
    char getDelimiter() override { return ' '; }
    std::string& getMessage() override { return m_message; }
    bool hasHelpAndVersion() override { return true; }
    void reset() override
    {
        for (TCLAP::Arg* argument : m_arguments)
            argument->reset();
    }

private:
    std::string m_message;
    std::string m_version;
    std::string m_programName;
    std::list<TCLAP::Arg*> m_arguments;
    TCLAP::XorHandler m_exclusiveGroups;
};

// TCLAP's texts, written to the stream we choose and without ending the process.
class UsageWriter : private TCLAP::StdOutput
{
public:
    void writeUsage(CommandLineDescription& commandLine, std::ostream& out) const
    {
        out << "\nUSAGE: \n\n";
        _shortUsage(commandLine, out);
        out << "\n\nWhere: \n\n";
        _longUsage(commandLine, out);
        out << std::endl;
    }

    void writeVersion(CommandLineDescription& commandLine, std::ostream& out) const
    {
        out << '\n' << commandLine.getProgramName() << "  version: " << commandLine.getVersion() << "\n"
            << std::endl;
    }

    void writeFailure(CommandLineDescription& commandLine, const TCLAP::ArgException& failure,
                      std::ostream& err) const
    {
        err << "PARSE ERROR: " << failure.argId() << '\n'
            << "             " << failure.error() << "\n\n"
            << "Brief USAGE: \n";
        _shortUsage(commandLine, err);
        err << "\nFor complete USAGE and HELP type: \n"
            << "   " << commandLine.getProgramName() << " --help\n"
            << std::endl;
    }
};

} // namespace Detail

class ArgumentParser
{
public:
    // The message ends the long usage; the program name stands where the usage
    // shows how the program is called. The runner's tokens carry no program
    // name, so the built-ins use one blank.
    explicit ArgumentParser(std::string message, std::string version = "1.0",
                            std::string programName = " ")
        : m_commandLine(std::move(message), std::move(version), std::move(programName))
        , m_help("h", "help", "Displays usage information.")
        , m_version("", "version", "Displays version information.")
        , m_ignoreRest(TCLAP::Arg::flagStartString(), TCLAP::Arg::ignoreNameString(),
                       "Ignores the rest of the labeled arguments following this flag.")
    {
        m_commandLine.add(m_help);
        m_commandLine.add(m_version);
        m_commandLine.add(m_ignoreRest);
    }

    ArgumentParser(const ArgumentParser&) = delete;
    ArgumentParser& operator=(const ArgumentParser&) = delete;

    SwitchOption& addSwitch(const std::string& flag, const std::string& name,
                            const std::string& description)
    {
        return adopt(std::make_unique<SwitchOption>(flag, name, description));
    }

    template <typename T>
    ValueOption<T>& addValue(const std::string& flag, const std::string& name,
                             const std::string& description, Presence presence, T defaultValue,
                             const std::string& typeDescription)
    {
        return adopt(std::make_unique<ValueOption<T>>(flag, name, description, presence,
                                                      std::move(defaultValue), typeDescription));
    }

    // A text option; its default is one blank, so that an option left out
    // cannot be told from one given as a blank.
    ValueOption<std::string>& addText(const std::string& flag, const std::string& name,
                                      const std::string& description,
                                      Presence presence = Presence::Optional,
                                      std::string defaultValue = " ")
    {
        return addValue<std::string>(flag, name, description, presence, std::move(defaultValue),
                                     "string");
    }

    ValueOption<int>& addInteger(const std::string& flag, const std::string& name,
                                 const std::string& description,
                                 Presence presence = Presence::Optional, int defaultValue = 0)
    {
        return addValue<int>(flag, name, description, presence, defaultValue, "int");
    }

    // Reads the tokens; there is no program name in front of them. Every
    // option starts from its default. Returns false after a failure, which
    // has been written to standard error.
    bool parse(int argc, const char* const* argv)
    {
        std::vector<std::string> tokens;
        for (int i = 0; i < argc; ++i)
            tokens.emplace_back(argv[i] ? argv[i] : "");
        return parse(std::move(tokens));
    }

    bool parse(std::vector<std::string> tokens)
    {
        m_commandLine.reset();
        try {
            readTokens(tokens);
            requireMandatoryOptions();
            return true;
        } catch (const TCLAP::ArgException& failure) {
            m_writer.writeFailure(m_commandLine, failure, std::cerr);
            return false;
        }
    }

    void writeUsage(std::ostream& out) { m_writer.writeUsage(m_commandLine, out); }

private:
    template <typename Option>
    Option& adopt(std::unique_ptr<Option> option)
    {
        Option& added = *option;
        m_commandLine.add(added);
        m_options.push_back(std::move(option));
        return added;
    }

    void readTokens(std::vector<std::string>& tokens)
    {
        for (int i = 0; i < static_cast<int>(tokens.size()); ++i) {
            // A copy: a switch group is marked off in the vector letter by letter.
            const std::string token = tokens[i];
            if (token.empty())
                continue;
            if (isIgnoreRest(token))
                return;
            if (isHelp(token))
                m_writer.writeUsage(m_commandLine, std::cout);
            else if (isVersion(token))
                m_writer.writeVersion(m_commandLine, std::cout);
            else if (!offerToOptions(&i, tokens))
                throw TCLAP::CmdLineParseException("Couldn't find match for argument", token);
        }
    }

    // TCLAP's options take the token (and a value option the next one);
    // a group of switches such as -cw is taken one letter per switch.
    bool offerToOptions(int* index, std::vector<std::string>& tokens)
    {
        for (TCLAP::Arg* option : m_commandLine.getArgList()) {
            if (isBuiltInSwitch(option))
                continue;
            if (option->processArg(index, tokens))
                return true;
        }
        return isUsedUpSwitchGroup(tokens[*index]);
    }

    // A switch group whose letters were all taken is left as a dash and
    // TCLAP's blank marks.
    static bool isUsedUpSwitchGroup(const std::string& token)
    {
        if (token.size() < 2 || token[0] != TCLAP::Arg::flagStartChar())
            return false;
        return token.find_first_not_of(TCLAP::Arg::blankChar(), 1) == std::string::npos;
    }

    void requireMandatoryOptions() const
    {
        for (const auto& option : m_options) {
            if (option->isRequired() && !option->isSet())
                throw TCLAP::CmdLineParseException("One or more required arguments missing!");
        }
    }

    bool isBuiltInSwitch(const TCLAP::Arg* option) const
    {
        return option == &m_help || option == &m_version || option == &m_ignoreRest;
    }

    static bool isHelp(const std::string& token) { return token == "-h" || token == "--help"; }
    static bool isVersion(const std::string& token) { return token == "--version"; }
    static bool isIgnoreRest(const std::string& token)
    {
        return token == "--" || token == "--" + TCLAP::Arg::ignoreNameString();
    }

    Detail::CommandLineDescription m_commandLine;
    Detail::UsageWriter m_writer;
    SwitchOption m_help;
    SwitchOption m_version;
    SwitchOption m_ignoreRest;
    std::vector<std::unique_ptr<TCLAP::Arg>> m_options;
};

} // namespace Tolvane::Arguments
