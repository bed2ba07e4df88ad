<?php
// The file's bytes as hexadecimal text on the second line; with "maxsize"
// at most that many.
require __DIR__ . '/common.php';
$path = entry_arg(current_folder(), 'file');
$limit = query_text('maxsize');
if ($limit !== '' && !ctype_digit($limit)) {
    fail('Bad argument maxsize');
}
$left = $limit === '' || (int)$limit === 0 ? PHP_INT_MAX : (int)$limit;
$file = is_file($path) ? @fopen($path, 'rb') : false;
if ($file === false) {
    fail('File not found');
}
header('Content-Type: text/plain; charset=windows-1251');
echo "1\n";
while ($left > 0 && !feof($file)) {
    $chunk = fread($file, (int)min($left, 1 << 16));
    if ($chunk === false) {
        break;
    }
    $left -= strlen($chunk);
    echo bin2hex($chunk);
}
fclose($file);
if (test_answer() === 'odd-hex') {
    echo 'f';
}
echo "\n";
