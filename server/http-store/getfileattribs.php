<?php
// The file's size and its modification time in GMT.
require __DIR__ . '/common.php';
$path = entry_arg(current_folder(), 'file');
if (!is_file($path)) {
    fail('File not found');
}
reply(['1', (string)filesize($path), gmdate('Y-m-d H:i:s', filemtime($path))]);
