#!/usr/bin/perl
# read.pl csv FILE [CP]  the live records as CSV, in the form of `kesp-dbf csv`; texts in code page CP (as
#                       cp865), or else in the one byte 29 names
# read.pl deleted FILE  "records N" and "deleted R1 R2 ..." (1-based record numbers)
# An outside reading of a dBase table through the XBase module, to hold our engine's files against.
use strict;
use warnings;
use XBase;
use Encode qw(decode encode);

my ($mode, $file, $page) = @ARGV;
die "bruk: read.pl csv|deleted FIL [KODETABELL]\n" unless defined $file && $mode =~ /^(csv|deleted)$/;

my $table = XBase->new(name => $file, ignorememo => 1) or die "XBase: " . XBase->errstr;

if ($mode eq 'deleted') {
    my @deleted;
    for my $i (0 .. $table->last_record) {
        my ($del) = $table->get_record($i);
        die "XBase: record " . ($i + 1) . ": " . $table->errstr unless defined $del;
        push @deleted, $i + 1 if $del;
    }
    print "records ", $table->last_record + 1, "\n";
    print join(' ', 'deleted', @deleted), "\n";
    exit 0;
}

# Byte 29, the language driver: the few this project meets; anything else is Windows ANSI.
open my $fh, '<:raw', $file or die "$file: $!\n";
my $head;
read($fh, $head, 32) == 32 or die "$file: kort hode\n";
close $fh;
my %pageOfDriver = (0x01 => 'cp437', 0x02 => 'cp850', 0x08 => 'cp865', 0x17 => 'cp865', 0x66 => 'cp865');
$page //= $pageOfDriver{ord substr($head, 29, 1)} // 'cp1252';

sub csvField {
    my $s = shift;
    return $s unless $s =~ /[,"\r\n]/;
    $s =~ s/"/""/g;
    return "\"$s\"";
}

my @names = $table->field_names;
my @types = $table->field_types;
my @decimals = $table->field_decimals;
binmode STDOUT, ':raw';
# Names are bytes in the table's code page like the texts (ASCII in nearly every file).
print join(',', map { csvField(encode('UTF-8', decode($page, $_))) } @names), "\r\n";
for my $i (0 .. $table->last_record) {
    my ($del, @values) = $table->get_record($i);
    die "XBase: record " . ($i + 1) . ": " . $table->errstr unless defined $del;
    next if $del;
    my @cells;
    for my $f (0 .. $#names) {
        my ($v, $t) = ($values[$f], $types[$f]);
        my $cell = '';
        if (!defined $v) {
        } elsif ($t eq 'N' || $t eq 'F') {
            $cell = sprintf '%.*f', $decimals[$f], $v;
        } elsif ($t eq 'D') {
            # 00000000 is the other empty form real files carry
            $cell = $v == 0 ? '' : sprintf('%08d', $v) =~ s/^(\d{4})(\d\d)(\d\d)$/$1-$2-$3/r;
        } elsif ($t eq 'L') {
            $cell = $v ? 'T' : 'F';
        } elsif ($t eq 'C') {
            $cell = encode('UTF-8', decode($page, $v));
        } else {
            $cell = $v;
        }
        push @cells, csvField($cell);
    }
    print join(',', @cells), "\r\n";
}
