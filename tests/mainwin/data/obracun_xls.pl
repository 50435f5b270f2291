#!/usr/bin/perl
# Writes obracun.xls, the Excel 97-2003 workbook (BIFF8) of the net-pay
# import tests. Made once with Perl's Spreadsheet::WriteExcel 2.40 (Debian
# package libspreadsheet-writeexcel-perl), which writes genuine BIFF8
# compound documents; the file is kept beside this script and the tests read
# it as it is. Run again only to change it: perl obracun_xls.pl
use strict;
use warnings;
use utf8;
use Spreadsheet::WriteExcel;

my $wb = Spreadsheet::WriteExcel->new('obracun.xls') or die "cannot write obracun.xls: $!";

# A sheet before List1, so that the reader has to find List1 by its name.
my $other = $wb->add_worksheet('Plate');
$other->write_string(0, 0, 'Radnik');
$other->write_number(1, 0, 5);
$other->write_number(1, 1, 111);

my $ws = $wb->add_worksheet('List1');
my $date = $wb->add_format(num_format => 'dd.mm.yyyy');
$ws->write_string(0, 0, 'Radnik');
$ws->write_string(0, 1, 'Neto');
$ws->write_string(0, 2, 'Napomena');
# Code as a number, as text with its zeros, and a code longer than four
# digits; nets as numbers and as text (n: number, s: text).
my @rows = (
    ['n', 1,      'n', 900,      'prvi'],
    ['s', '0003', 'n', 1300,     'Čačak, šifra kao tekst'],
    ['n', 2,      's', '650.25', 'neto kao tekst'],
    ['n', 9999,   'n', 100,      'nema ga u obračunu'],
    ['n', 4,      's', 'abc',    'neto nije broj'],
    ['n', 12345,  'n', 250.75,   'šifra duža od četiri cifre'],
);
my $r = 1;
for my $row (@rows) {
    my ($codeKind, $code, $netKind, $net, $note) = @$row;
    if ($codeKind eq 's') { $ws->write_string($r, 0, $code) } else { $ws->write_number($r, 0, $code) }
    if ($netKind eq 's') { $ws->write_string($r, 1, $net) } else { $ws->write_number($r, 1, $net) }
    $ws->write_string($r, 2, $note);
    $r++;
}
# A date in a column the import ignores.
$ws->write_date_time($r, 2, '2024-11-30T', $date);
$wb->close() or die "cannot close obracun.xls: $!";
