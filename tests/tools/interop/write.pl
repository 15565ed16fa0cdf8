#!/usr/bin/perl
# write.pl FILE LAYOUT DRIVER [VERSION]: creates FILE with the XBase module from LAYOUT and writes its records;
# VERSION is the version byte (as 0x8B; default 0x03).
# write.pl FILE LAYOUT append: adds the records of LAYOUT (no field line) at the end of the table FILE.
# LAYOUT is UTF-8 text, tab-separated: the first line holds the fields as NAME:TYPE:LENGTH:DECIMALS; each
# further line is "live" or "deleted" and then one cell per field, an empty cell being no value.
# Dates are YYYYMMDD, logicals T or F. DRIVER is the language driver byte as 0x66; texts are written in
# its code page.
use strict;
use warnings;
use XBase;
use Encode qw(encode);

my ($file, $layout, $driver, $version) = @ARGV;
die "bruk: write.pl FIL LAYOUT DRIVER|append\n" unless defined $driver;
my $append = $driver eq 'append';
if ($append) {
    open my $fh, '<:raw', $file or die "$file: $!\n";
    my $head;
    read($fh, $head, 32) == 32 or die "$file: kort hode\n";
    $driver = ord substr($head, 29, 1);
} else {
    $driver = oct $driver;
}
my %pageOfDriver = (0x01 => 'cp437', 0x02 => 'cp850', 0x08 => 'cp865', 0x17 => 'cp865', 0x66 => 'cp865');
my $page = $pageOfDriver{$driver} // 'cp1252';

open my $in, '<:encoding(UTF-8)', $layout or die "$layout: $!\n";
my ($table, $made);
if ($append) {
    $table = XBase->new(name => $file) or die "XBase: " . XBase->errstr;
} else {
    chomp(my $first = <$in>);
    my (@names, @types, @lengths, @decimals);
    for (split /\t/, $first) {
        my ($n, $t, $l, $d) = split /:/;
        push @names, $n;
        push @types, $t;
        push @lengths, $l;
        push @decimals, $d;
    }
    # XBase adds ".dbf" to any other name, so the table is made under one and renamed at the end.
    $made = "$file.tmp.dbf";
    unlink $made;
    $table = XBase->create(name => $made, codepage => $driver, version => oct($version // '0x03'), field_names => \@names,
                           field_types => \@types, field_lengths => \@lengths, field_decimals => \@decimals)
        or die "XBase: " . XBase->errstr;
}
my @types = $table->field_types;

my $recno = $table->last_record + 1;
while (my $line = <$in>) {
    chomp $line;
    my ($state, @cells) = split /\t/, $line, -1;
    my @values;
    for my $f (0 .. $#types) {
        my $c = $cells[$f];
        if (!defined $c || $c eq '') {
            push @values, undef;
        } elsif ($types[$f] eq 'L') {
            push @values, $c eq 'T' ? 1 : 0;
        } elsif ($types[$f] eq 'C') {
            push @values, encode($page, $c, Encode::FB_CROAK);
        } else {
            push @values, $c;
        }
    }
    $table->set_record($recno, @values) or die "XBase: " . $table->errstr;
    if ($state eq 'deleted') {
        $table->delete_record($recno) or die "XBase: " . $table->errstr;
    }
    ++$recno;
}
$table->close;
if (defined $made) {
    rename $made, $file or die "$file: $!\n";
}
