#!/usr/bin/perl
# What XBase::Index reads in a dBase IV production index:
#   mdx.pl tags FILE.MDX            the tags, one a line
#   mdx.pl keys FILE.MDX TAG        "recno hex-of-key" a line, in the order the tag walks
#   mdx.pl find FILE.MDX TAG TEXT   the record number XBase's search for a character key comes to
use strict;
use warnings;
use XBase::Index;

my ($mode, $file, $tag, $text) = @ARGV;
my $ix = XBase::Index->new($file, defined $tag ? ('tag' => $tag) : ())
    or die "XBase::Index: " . XBase::Index->errstr . "\n";
if ($mode eq 'tags') {
    print "$_\n" for $ix->tags;
} elsif ($mode eq 'keys') {
    $ix->prepare_select or die "prepare_select\n";
    while (my ($key, $val) = $ix->fetch) {
        print $val, " ", unpack('H*', $key), "\n";
    }
} elsif ($mode eq 'find') {
    $ix->prepare_select_eq($text) or die "prepare_select_eq\n";
    my ($key, $val) = $ix->fetch;
    print defined $val ? "$val\n" : "none\n";
} else {
    die "mode?\n";
}
