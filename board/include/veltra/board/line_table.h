/// \file
/// The line table of an image's DWARF debug information: which source line each address of the
/// code comes from, read with elfutils' libdw. Fault reports name the faulting instruction's
/// file and line with it; the whole table (rows()) is there for tools that map every address,
/// such as a coverage report.
/// \ingroup board_files
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace veltra::board {

/// An image's address-to-source-line map (see the file comment).
class LineTable {
public:
    /// One row of the table: code from `address` up to the next row's address comes from
    /// `line` of files()[file]. A row that ends a sequence marks the first address after it:
    /// addresses from there up to the next row have no line.
    struct Row {
        uint32_t address;  ///< first address of the row's code
        uint32_t file;     ///< index into files()
        uint32_t line;     ///< 0: code the compiler made without a source line
        bool end_sequence; ///< the row marks the end of a sequence, not code
    };
    /// A source line: what at() answers.
    struct Location {
        std::string file; ///< as the compiler recorded it (often an absolute path)
        uint32_t line;    ///< 1-based line number
        /// The last component of the path: "main.cpp".
        std::string file_name() const;
    };

    LineTable() = default; ///< An empty table.
    /// The line table of the ELF file in `data`; an empty table when the file has no DWARF line
    /// information (stripped, or not built with -g) or when it cannot be read as DWARF: a
    /// report without file and line is better than none.
    static LineTable from_elf(const uint8_t* data, size_t size);

    /// Whether the table has no rows (no DWARF line information).
    bool empty() const { return rows_.empty(); }
    /// Every row, by address (a sequence's end before a row starting at the same address).
    const std::vector<Row>& rows() const { return rows_; }
    /// The file names the rows index.
    const std::vector<std::string>& files() const { return files_; }

    /// The source line of the code at `address`, if the table has one.
    std::optional<Location> at(uint32_t address) const;

private:
    std::vector<Row> rows_;
    std::vector<std::string> files_;
};

} // namespace veltra::board
