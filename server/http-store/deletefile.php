<?php
// Deletes a file of the current folder; one that is not there is what was
// asked for.
require __DIR__ . '/common.php';
$path = current_folder() . '/' . name_arg('file');
if (!file_exists($path) && !is_link($path)) {
    reply(['1']);
}
if (is_dir($path) || !@unlink($path)) {
    fail('Cannot delete the file');
}
reply(['1']);
